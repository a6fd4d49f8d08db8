// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// The eye tracker logs through its own category, "vek.eyetrack", which the
// program's log receives (QT_LOGGING_RULES can silence it).
Q_DECLARE_LOGGING_CATEGORY(lcEyeTrack)
