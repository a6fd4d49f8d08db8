// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of navigation: navigation, the layers below and their support.
#include "configuration/box.h"
#include "navigation/scene.h"
#include "testsupport.h"
