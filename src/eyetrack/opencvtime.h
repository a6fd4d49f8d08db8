// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>
#include <chrono>

namespace eyetrack {

// Accounting of the time the calling thread spends inside the vision library,
// for the per-frame benchmark. Off by default; when off a Scope costs one
// relaxed atomic load.
class OpenCvTime
{
public:
    static void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    static bool isEnabled() { return enabled.load(std::memory_order_relaxed); }
    // Nanoseconds accumulated by this thread since the last reset.
    static qint64 total() { return accumulated; }
    static void reset() { accumulated = 0; }

    // Adds the lifetime of the object to this thread's total.
    class Scope
    {
    public:
        Scope()
            : active(isEnabled())
        {
            if (active)
                begin = std::chrono::steady_clock::now();
        }
        ~Scope()
        {
            if (active)
                accumulated += std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now() - begin)
                                   .count();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        bool active;
        std::chrono::steady_clock::time_point begin;
    };

private:
    static std::atomic<bool> enabled;
    static thread_local qint64 accumulated;
};

// Processor time of the tracking thread by step of a frame, summed over the
// process: where a tracker's cost goes, for the benches. Off unless enabled;
// then each step reads the thread's CPU clock twice.
class StageTime
{
public:
    enum Stage { Read, Grey, Face, EyesAround, EyesWhole, Classify, StageCount };

    static void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    static const char *name(Stage stage);
    // The CPU seconds spent in every step since the process started, in the
    // order of Stage.
    static std::array<double, StageCount> snapshot();

    class Scope
    {
    public:
        explicit Scope(Stage stage);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Stage stage;
        qint64 begin = -1;
    };

private:
    static std::atomic<bool> enabled;
    static std::atomic<qint64> nanoseconds[StageCount];
};

} // namespace eyetrack
