#include "profiles/logging.h"

Q_LOGGING_CATEGORY(lcProfiles, "vek.profiles", QtInfoMsg)
