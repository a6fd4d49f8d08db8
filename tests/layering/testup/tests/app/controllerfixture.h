// SPDX-License-Identifier: GPL-3.0-or-later
// A whole-program suite's helper may include the app.
#include "app/maincontroller.h"
