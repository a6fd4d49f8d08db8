// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/logging.h"

// Debug lines of this category stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcApp, "vek.app", QtInfoMsg)
