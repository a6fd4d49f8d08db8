// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings/logging.h"

// Debug messages are off by default; information and above are logged.
Q_LOGGING_CATEGORY(lcSettings, "vek.settings", QtInfoMsg)
