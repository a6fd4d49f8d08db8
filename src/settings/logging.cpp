#include "settings/logging.h"

Q_LOGGING_CATEGORY(lcSettings, "vek.settings", QtInfoMsg)
