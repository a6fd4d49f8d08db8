// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// The logging category of this subsystem, "vek.accessibility". Its lines go to
// the log (Vek.log and standard error) through Log; QT_LOGGING_RULES silences or
// enables them ("vek.accessibility.debug=false", "vek.accessibility=false").
Q_DECLARE_LOGGING_CATEGORY(lcAccessibility)
