// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/queuedkeyinjector.h"

#include "actions/actionqueue.h"

#include <memory>
#include <utility>

// Puts a rate limit and the action queue in front of another key sender, so a press is first
// counted, then run or held.
QueuedKeyInjector::QueuedKeyInjector(
    KeySender &target, ActionQueue &queue, int maxCommandsPerSecond, CommandRateLimiter::Clock clock)
    : m_target(target)
    , m_queue(queue)
    , m_limiter(maxCommandsPerSecond, std::move(clock))
{
}

bool QueuedKeyInjector::pressKey(int code)
{
    if (!m_limiter.admit())
        return false;
    // Stays true while the key is held.
    auto sent = std::make_shared<bool>(true);
    // The press may run after this call has returned, so the closure keeps copies and no
    // references to locals.
    KeySender *target = &m_target;
    if (!m_queue.inject([target, code, sent] { *sent = target->pressKey(code); }))
        return false;
    return *sent;
}
