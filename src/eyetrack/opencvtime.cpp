// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/opencvtime.h"

namespace eyetrack {

std::atomic<bool> OpenCvTime::enabled { false };
thread_local qint64 OpenCvTime::accumulated = 0;

} // namespace eyetrack
