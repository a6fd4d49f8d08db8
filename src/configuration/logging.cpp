// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/logging.h"

// Debug lines stay off unless a rule enables them.
Q_LOGGING_CATEGORY(lcConfiguration, "vek.configuration", QtInfoMsg)
