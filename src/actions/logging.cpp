#include "actions/logging.h"

Q_LOGGING_CATEGORY(lcActions, "vek.actions", QtInfoMsg)
