// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/logging.h"

// Defines the log category the actions share; debug lines stay off by default.
Q_LOGGING_CATEGORY(lcActions, "vek.actions", QtInfoMsg)
