// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/queuedkeyinjector.h"

#include "actions/actionqueue.h"

#include <memory>
#include <utility>

QueuedKeyInjector::QueuedKeyInjector(ICommunicationGraphicalServer *target, ActionQueue &queue,
    int maxCommandsPerSecond, CommandRateLimiter::Clock clock)
    : m_target(target)
    , m_queue(queue)
    , m_limiter(maxCommandsPerSecond, std::move(clock))
{
}

bool QueuedKeyInjector::saveFocus(WindowRef &window)
{
    return m_target && m_target->saveFocus(window);
}

bool QueuedKeyInjector::restoreFocus(const WindowRef &expected, const WindowRef &target)
{
    return m_target && m_target->restoreFocus(expected, target);
}

bool QueuedKeyInjector::click(int type)
{
    return m_target && m_target->click(type);
}

bool QueuedKeyInjector::pressKey(int code)
{
    if (!m_target || !m_limiter.admit())
        return false;
    // Stays true while the key is held.
    auto sent = std::make_shared<bool>(true);
    ICommunicationGraphicalServer *target = m_target;
    if (!m_queue.inject([target, code, sent] { *sent = target->pressKey(code); }))
        return false;
    return *sent;
}

bool QueuedKeyInjector::sync()
{
    return m_target && m_target->sync();
}

ICommunicationGraphicalServer::WindowState QueuedKeyInjector::windowOnScreen(WId window)
{
    return m_target ? m_target->windowOnScreen(window) : WindowState::Unknown;
}

ICommunicationGraphicalServer::WindowState QueuedKeyInjector::windowViewable(WId window)
{
    return m_target ? m_target->windowViewable(window) : WindowState::Unknown;
}

bool QueuedKeyInjector::clickSettled()
{
    return !m_target || m_target->clickSettled();
}
