// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of platform: platform only.
#include "platform/injector.h"
