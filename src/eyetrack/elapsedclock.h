// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <functional>

namespace eyetrack {

// An elapsed-time clock in milliseconds (QElapsedTimer semantics) whose time
// source can be replaced, so that the windows and gaps built on it can be
// driven by a test. The default source is the monotonic system clock.
class ElapsedClock
{
public:
    // Returns the current time in milliseconds of some fixed origin.
    using TimeSource = std::function<qint64()>;

    explicit ElapsedClock(TimeSource source = TimeSource());

    void start();
    // Milliseconds since the last start, then starts again.
    qint64 restart();
    // Milliseconds since the last start; a clock never started reports a very
    // large value (it counts as long expired).
    qint64 elapsed() const;
    bool isValid() const { return started; }

    static qint64 monotonicNow();

private:
    qint64 now() const;

    TimeSource source;
    qint64 origin = 0;
    bool started = false;
};

} // namespace eyetrack
