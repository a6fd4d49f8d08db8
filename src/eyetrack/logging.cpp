#include "eyetrack/logging.h"

Q_LOGGING_CATEGORY(lcEyetrack, "vek.eyetrack")
