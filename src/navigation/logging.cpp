#include "navigation/logging.h"

Q_LOGGING_CATEGORY(lcNavigation, "vek.navigation", QtInfoMsg)
