// SPDX-License-Identifier: GPL-3.0-or-later
// A whole-program suite includes every subsystem and all the test support.
#include "actions/action.h"
#include "app/maincontroller.h"
#include "eeg/bridge.h"
#include "menufixtures.h"
#include "testactioncontext.h"
