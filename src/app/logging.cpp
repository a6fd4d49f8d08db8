#include "app/logging.h"

Q_LOGGING_CATEGORY(lcApp, "vek.app", QtInfoMsg)
