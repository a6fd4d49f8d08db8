// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QThread>

#include <memory>
#include <mutex>

namespace eyetrack {

// The eye tracker's thread: its run only runs its event loop.
class WorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkerThread(QObject *parent = nullptr);

    // Waits until the thread has ended, as wait() does, then takes a lock that
    // the thread releases as its very last act, after its finished() slots and
    // its deferred deletions. Whatever the thread wrote is then ordered before
    // what the caller does next, also for a race checker that cannot see inside
    // Qt (whose own wait uses a lock such a checker does not know).
    void join();

protected:
    void run() override;

private:
    std::shared_ptr<std::mutex> m_endLock;
};

} // namespace eyetrack
