// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/logging.h"

// Info and above show by default; debug lines need a logging rule.
Q_LOGGING_CATEGORY(lcEeg, "vek.eeg", QtInfoMsg)
