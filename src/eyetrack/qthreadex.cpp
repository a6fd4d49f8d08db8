#include "eyetrack/qthreadex.h"

#include <QThreadStorage>

namespace {
// Owned by the thread's storage, which Qt clears after everything else the
// thread does (finished() and the deferred deletions come first): its
// destruction is the thread's last act.
class EndMark
{
public:
    explicit EndMark(std::shared_ptr<std::mutex> lock)
        : lock(std::move(lock))
    {
    }
    ~EndMark() { std::lock_guard<std::mutex> released(*lock); }

private:
    std::shared_ptr<std::mutex> lock;
};

QThreadStorage<EndMark *> &endMarks()
{
    static QThreadStorage<EndMark *> marks;
    return marks;
}
} // namespace

QThreadEx::QThreadEx(QObject *parent)
    : QThread(parent)
    , endLock(std::make_shared<std::mutex>())
{
}

void QThreadEx::join()
{
    wait();
    std::lock_guard<std::mutex> acquired(*endLock);
}

void QThreadEx::run()
{
    endMarks().setLocalData(new EndMark(endLock));
    exec();
}
