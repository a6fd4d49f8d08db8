// SPDX-License-Identifier: GPL-3.0-or-later
// A suite of navigation: what navigation may include, the test support of its
// layer and below, a header beside the file.
#include "configuration/box.h"
#include "menufixtures.h"
#include "navigation/scene.h"
#include "scenefixture.h"
#include "testsupport.h"
