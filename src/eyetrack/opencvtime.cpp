// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/opencvtime.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

namespace eyetrack {

// Keeps the counters of both timers and measures steps by the calling thread's processor time. A
// StageTime::Scope reads that clock when built and adds the difference to its stage's process-wide
// total when destroyed; snapshot turns the totals into seconds. Relaxed order is enough because
// the atomics guard no other data.
std::atomic<bool> OpenCvTime::enabled { false };
thread_local qint64 OpenCvTime::accumulated = 0;

std::atomic<bool> StageTime::enabled { false };
std::atomic<qint64> StageTime::nanoseconds[StageTime::StageCount] = {};

namespace {
qint64 threadCpuNanoseconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    // Joins the 32-bit halves: high 1 and low 0 give 4294967296 ticks, about 429 seconds.
    auto ticks = [](const FILETIME &f) { return (qint64(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) * 100; // 100 ns ticks
#else
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
}
} // namespace

const char *StageTime::name(Stage stage)
{
    static const char *const names[StageCount] = { "frame read and decoded", "grey conversion", "face search",
        "eyes around their places", "eyes over the whole face", "classification" };
    return stage >= 0 && stage < StageCount ? names[stage] : "?";
}

std::array<double, StageTime::StageCount> StageTime::snapshot()
{
    std::array<double, StageCount> all {};
    for (int i = 0; i < StageCount; ++i)
        all[i] = nanoseconds[i].load(std::memory_order_relaxed) / 1e9;
    return all;
}

StageTime::Scope::Scope(Stage stage)
    : stage(stage)
{
    if (enabled.load(std::memory_order_relaxed))
        begin = threadCpuNanoseconds();
}

StageTime::Scope::~Scope()
{
    // A scope built while timing was off still holds -1 and adds nothing, even if timing was
    // switched on since.
    if (begin >= 0)
        nanoseconds[stage].fetch_add(threadCpuNanoseconds() - begin, std::memory_order_relaxed);
}

} // namespace eyetrack
