// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

// The bound on commands from outside input (the EEG and gaze bridges): at most
// maxPerSecond of them in any second; the others are dropped. A peer that floods
// (a misconfigured scenario, a faulty driver, anyone who reaches the port) then
// reaches the desktop at a pace a user could have, and the tray stays usable.
// Drops are counted and reported in one log line per burst: once no command has
// been dropped for a second, or every ten seconds while a burst lasts.
class CommandRateLimiter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultPerSecond = 10;
    static constexpr int kMinPerSecond = 1;
    static constexpr int kMaxPerSecond = 100;
    // A burst has ended when nothing was dropped for this long.
    static constexpr int kQuietMs = 1000;
    // A burst that goes on is reported this often.
    static constexpr int kReportEveryMs = 10000;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    // maxPerSecond is bounded to kMinPerSecond..kMaxPerSecond; the clock is the
    // system's monotonic one when none is given.
    explicit CommandRateLimiter(
        int maxPerSecond = kDefaultPerSecond, Clock clock = {}, QObject *parent = nullptr);
    ~CommandRateLimiter() override;

    void setMaxPerSecond(int maxPerSecond);
    int maxPerSecond() const { return m_maxPerSecond; }

    // Whether one more command may go now; a command let through counts toward
    // the bound, one refused is counted as dropped.
    bool admit();

    // Dropped in the burst not reported yet; dropped since construction.
    int droppedInBurst() const { return m_burstDropped; }
    qint64 droppedTotal() const { return m_droppedTotal; }

private:
    void checkQuiet();
    void report();

    int m_maxPerSecond;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    // Times of the commands let through in the last second, oldest first.
    std::deque<qint64> m_admitted;
    int m_burstDropped = 0;
    qint64 m_burstStart = 0;
    qint64 m_lastDrop = 0;
    qint64 m_droppedTotal = 0;
    QTimer m_quietTimer;
};
