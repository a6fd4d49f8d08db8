// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandratelimiter.h"

#include "app/logging.h"

#include <QtGlobal>

#include <utility>

// Admits commands through a sliding one-second window of admission times; refused ones never enter
// it, so a flood does not prolong its own blocking. Refusals are gathered into a burst, which
// report() logs and closes, called by admit() when the burst runs long or by the quiet timer
// through checkQuiet(). The state has no lock, so calls belong on the object's thread, whose event
// loop has to run for the timer to fire.
CommandRateLimiter::CommandRateLimiter(int maxPerSecond, Clock clock, QObject *parent)
    : QObject(parent)
    , m_maxPerSecond(qBound(kMinPerSecond, maxPerSecond, kMaxPerSecond))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_elapsed.start();
        m_clock = [this] { return m_elapsed.elapsed(); };
    }
    m_quietTimer.setSingleShot(true);
    connect(&m_quietTimer, &QTimer::timeout, this, &CommandRateLimiter::checkQuiet);
}

CommandRateLimiter::~CommandRateLimiter() = default;

// A lower bound applies at once: going from 10 to 3 with 8 times in the window forgets the oldest
// 5, and the window is then full.
void CommandRateLimiter::setMaxPerSecond(int maxPerSecond)
{
    m_maxPerSecond = qBound(kMinPerSecond, maxPerSecond, kMaxPerSecond);
    while (int(m_admitted.size()) > m_maxPerSecond)
        m_admitted.pop_front();
}

bool CommandRateLimiter::admit()
{
    const qint64 now = m_clock();
    while (!m_admitted.empty() && now - m_admitted.front() >= 1000)
        m_admitted.pop_front();
    if (int(m_admitted.size()) < m_maxPerSecond) {
        m_admitted.push_back(now);
        return true;
    }
    if (m_burstDropped == 0) {
        m_burstStart = now;
        m_quietTimer.start(kQuietMs);
    }
    ++m_burstDropped;
    ++m_droppedTotal;
    m_lastDrop = now;
    // A burst that goes on is counted afresh from here.
    if (now - m_burstStart >= kReportEveryMs)
        report();
    return false;
}

void CommandRateLimiter::checkQuiet()
{
    if (m_burstDropped == 0)
        return;
    // Later drops do not restart the timer, so it may fire too early: if the last drop was 400 ms
    // ago, it waits 600 ms more.
    const qint64 quietFor = m_clock() - m_lastDrop;
    if (quietFor >= kQuietMs)
        report();
    else
        m_quietTimer.start(int(kQuietMs - quietFor));
}

void CommandRateLimiter::report()
{
    if (m_burstDropped == 0)
        return;
    const qint64 span = qMax<qint64>(m_lastDrop - m_burstStart, 0);
    qCWarning(lcApp).noquote() << QStringLiteral(
        "%1 command(s) from the bridges dropped in %2 s: more than %3 a second came "
        "(bridges/maxCommandsPerSecond)")
                                      .arg(m_burstDropped)
                                      .arg(QString::number(double(span) / 1000.0, 'f', 1))
                                      .arg(m_maxPerSecond);
    m_burstDropped = 0;
    m_quietTimer.stop();
}
