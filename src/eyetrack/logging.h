#pragma once

#include <QLoggingCategory>

// The logging category of this subsystem, "vek.eyetrack". Its lines go to the log
// (Vek.log and standard error) through Log; QT_LOGGING_RULES silences or enables
// them ("vek.eyetrack.debug=false", "vek.eyetrack=false").
Q_DECLARE_LOGGING_CATEGORY(lcEyetrack)
