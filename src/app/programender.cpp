// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/programender.h"

#include "app/logging.h"
#include "platform/logsink.h"

#include <QChildEvent>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {
QString nameOf(const QProcess *process)
{
    return LogSink::excerpt(QFileInfo(process->program()).fileName(), 80);
}
} // namespace

ProgramEnder::ProgramEnder(QObject *parent)
    : QObject(parent)
{
    m_limit.setSingleShot(true);
    // A program is killed only once its grace time is over: a coarse timer may
    // fire up to 5 % early.
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, &ProgramEnder::limitReached);
}

// Programs still kept go with their QProcess: killed and reaped.
ProgramEnder::~ProgramEnder() = default;

void ProgramEnder::end(QProcess *process)
{
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    if (process->parent() == this)
        return; // kept already, so asked already
    process->setParent(this);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
}

void ProgramEnder::childEvent(QChildEvent *event)
{
    // Every program that comes here is watched, however it came (a layer sets
    // itself as its parent).
    if (event->added())
        if (auto *process = qobject_cast<QProcess *>(event->child()))
            watch(process);
    QObject::childEvent(event);
}

void ProgramEnder::watch(QProcess *process)
{
    connect(process, &QProcess::finished, this, &ProgramEnder::check, Qt::UniqueConnection);
    connect(process, &QProcess::errorOccurred, this, &ProgramEnder::check, Qt::UniqueConnection);
}

int ProgramEnder::running() const
{
    int count = 0;
    for (const QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        if (process->state() != QProcess::NotRunning)
            ++count;
    return count;
}

void ProgramEnder::waitForAll(int limitMs)
{
    if (m_waiting || m_done)
        return;
    m_waiting = true;
    const QList<QProcess *> programs = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    QStringList names;
    for (QProcess *process : programs)
        if (process->state() != QProcess::NotRunning)
            names << nameOf(process);
    if (!names.isEmpty())
        qCInfo(lcApp).noquote() << QStringLiteral(
            "%1 launched program(s) asked to end, waited for up to %2 s: %3")
                                       .arg(names.size())
                                       .arg(limitMs / 1000.0)
                                       .arg(names.join(QStringLiteral(", ")));
    m_limit.start(limitMs);
    // From the event loop, as a program's end would come.
    QTimer::singleShot(0, this, &ProgramEnder::check);
}

void ProgramEnder::killAll()
{
    m_killed = true;
    killRunning("at a second request to quit");
    if (m_waiting) {
        // What is killed ends at once; the wait ends with it, or at the latest
        // after the grace.
        m_limit.start(kKillGraceMs);
        QTimer::singleShot(0, this, &ProgramEnder::check);
    }
}

void ProgramEnder::killRunning(const char *why)
{
    QStringList names;
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        names << nameOf(process);
        process->kill();
    }
    if (!names.isEmpty())
        qCWarning(lcApp).noquote() << QStringLiteral("%1 launched program(s) killed %2: %3")
                                          .arg(names.size())
                                          .arg(QLatin1String(why))
                                          .arg(names.join(QStringLiteral(", ")));
}

void ProgramEnder::limitReached()
{
    if (!m_waiting)
        return;
    if (running() > 0 && !m_killed) {
        m_killed = true;
        killRunning("still running when the wait ended");
        m_limit.start(kKillGraceMs);
        return;
    }
    // Killed and still not gone (a program stuck in the kernel): the wait
    // ends anyway.
    m_waiting = false;
    m_done = true;
    Q_EMIT allEnded();
}

void ProgramEnder::check()
{
    if (!m_waiting || running() > 0)
        return;
    m_limit.stop();
    m_waiting = false;
    m_done = true;
    Q_EMIT allEnded();
}
