// SPDX-License-Identifier: GPL-3.0-or-later

#include "profiles/logging.h"

Q_LOGGING_CATEGORY(lcProfiles, "vek.profiles", QtInfoMsg)
