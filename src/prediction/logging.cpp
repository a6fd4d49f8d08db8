// SPDX-License-Identifier: GPL-3.0-or-later
#include "prediction/logging.h"

Q_LOGGING_CATEGORY(lcPrediction, "vek.prediction", QtInfoMsg)
