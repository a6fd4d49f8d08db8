// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/iaction.h"
#include "navigation/scene.h"
