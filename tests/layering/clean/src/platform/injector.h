// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A generated header of the build and a third-party folder are not ours.
#include "ui_form.h"
#include "opencv2/core.hpp"
