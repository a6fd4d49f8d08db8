#include "eeg/logging.h"

Q_LOGGING_CATEGORY(lcEeg, "vek.eeg", QtInfoMsg)
