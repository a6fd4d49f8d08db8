// SPDX-License-Identifier: GPL-3.0-or-later
// Test support that no layer claims.
#include "navigation/scene.h"
