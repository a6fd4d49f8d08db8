#include "configuration/logging.h"

Q_LOGGING_CATEGORY(lcConfiguration, "vek.configuration", QtInfoMsg)
