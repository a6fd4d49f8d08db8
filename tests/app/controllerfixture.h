// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The shared menus and helpers, for suites that run a real controller.

#include "app/maincontroller.h"
#include "menufixtures.h"
