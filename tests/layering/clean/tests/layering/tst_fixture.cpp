// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's own fixtures go up on purpose: not checked.
#include "app/maincontroller.h"
