// SPDX-License-Identifier: GPL-3.0-or-later
// The menu fixtures need navigation, above configuration.
#include "configuration/box.h"
#include "menufixtures.h"
