// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/elapsedclock.h"

#include <QElapsedTimer>

#include <limits>

namespace eyetrack {

// Measures intervals as differences between readings of one time source, so only the distance from
// origin matters, not the source's own zero point.
ElapsedClock::ElapsedClock(TimeSource source)
    : source(std::move(source))
{
}

qint64 ElapsedClock::monotonicNow()
{
    static const QElapsedTimer reference = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return reference.elapsed();
}

qint64 ElapsedClock::now() const
{
    return source ? source() : monotonicNow();
}

void ElapsedClock::start()
{
    origin = now();
    started = true;
}

qint64 ElapsedClock::restart()
{
    // One reading serves as both the end of the old interval and the start of the new one, so no
    // time is lost between them.
    const qint64 t = now();
    const qint64 passed = started ? t - origin : 0;
    origin = t;
    started = true;
    return passed;
}

qint64 ElapsedClock::elapsed() const
{
    // Half the maximum exceeds any practical gap yet leaves a caller room to add to it without
    // overflow.
    if (!started)
        return std::numeric_limits<qint64>::max() / 2;
    return now() - origin;
}

} // namespace eyetrack
