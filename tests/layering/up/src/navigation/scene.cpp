// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/scene.h"

#include "configuration/box.h"
  #  include "actions/iaction.h"
