// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// The logging category of this subsystem, "vek.settings". Its lines go to the log
// (Vek.log and standard error) through Log; QT_LOGGING_RULES silences or enables
// them ("vek.settings.debug=false", "vek.settings=false").
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
