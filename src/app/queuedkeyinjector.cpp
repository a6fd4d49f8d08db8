#include "app/queuedkeyinjector.h"

#include "actions/actionqueue.h"

#include <memory>

QueuedKeyInjector::QueuedKeyInjector(ICommunicationGraphicalServer *target, ActionQueue &queue)
    : m_target(target)
    , m_queue(queue)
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
    if (!m_target)
        return false;
    // Stays true while the key is held.
    auto sent = std::make_shared<bool>(true);
    ICommunicationGraphicalServer *target = m_target;
    m_queue.inject([target, code, sent] { *sent = target->pressKey(code); });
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
