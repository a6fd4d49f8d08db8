// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/logging.h"

Q_LOGGING_CATEGORY(lcNavigation, "vek.navigation", QtInfoMsg)
