// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "vek.platform", QtInfoMsg)
