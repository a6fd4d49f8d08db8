// SPDX-License-Identifier: GPL-3.0-or-later
// The application wires everything together.
#include "actions/action.h"
#include "eeg/bridge.h"
#include "eyetrack/session.h"
#include "navigation/scene.h"
#include "profiles/profiles.h"
#include "settings/dialog.h"
