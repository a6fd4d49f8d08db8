// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The logging category of this subsystem, "vek.prediction". Its lines go to the
// log (the log file and standard error) through Log. Its debug lines are off
// unless a rule turns them on ("vek.prediction.debug=true" in QT_LOGGING_RULES,
// or the setting "log/debug"); QT_LOGGING_RULES also silences it
// ("vek.prediction=false"). What the user types never goes to it.
Q_DECLARE_LOGGING_CATEGORY(lcPrediction)
