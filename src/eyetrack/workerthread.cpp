// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/workerthread.h"

#include <QThreadStorage>

namespace eyetrack {

namespace {
// Owned by the thread's storage, which Qt clears after everything else the
// thread does (finished() and the deferred deletions come first): its
// destruction is the thread's last act.
class EndMark
{
public:
    explicit EndMark(std::shared_ptr<std::mutex> lock)
        : m_lock(std::move(lock))
    {
    }
    ~EndMark() { std::lock_guard<std::mutex> released(*m_lock); }

private:
    std::shared_ptr<std::mutex> m_lock;
};

QThreadStorage<EndMark *> &endMarks()
{
    static QThreadStorage<EndMark *> marks;
    return marks;
}
} // namespace

WorkerThread::WorkerThread(QObject *parent)
    : QThread(parent)
    , m_endLock(std::make_shared<std::mutex>())
{
}

void WorkerThread::join()
{
    wait();
    std::lock_guard<std::mutex> acquired(*m_endLock);
}

void WorkerThread::run()
{
    endMarks().setLocalData(new EndMark(m_endLock));
    exec();
}

} // namespace eyetrack
