#include "eyetrack/logging.h"

Q_LOGGING_CATEGORY(lcEyeTrack, "vek.eyetrack", QtInfoMsg)
