// SPDX-License-Identifier: GPL-3.0-or-later
// Allowed: its own subsystem, the layers below, Qt, a header beside the file.
#include "navigation/scene.h"

#include "configuration/box.h"
#include "platform/injector.h"
#include "scenehelper.h"

#include <QList>
