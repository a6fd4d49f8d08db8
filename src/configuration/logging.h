// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// The logging category of this subsystem, "vek.configuration". Its lines go to the log
// (Vek.log and standard error) through Log; QT_LOGGING_RULES silences or enables
// them ("vek.configuration.debug=false", "vek.configuration=false").
Q_DECLARE_LOGGING_CATEGORY(lcConfiguration)
