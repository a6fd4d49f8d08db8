// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/logging.h"

// Info and above are logged by default; debug messages are not.
Q_LOGGING_CATEGORY(lcEyeTrack, "vek.eyetrack", QtInfoMsg)
