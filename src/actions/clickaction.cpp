#include "actions/clickaction.h"

#include "app/log.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/layer.h"
#include "platform/icommunicationgraphicalserver.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

ClickAction::ClickAction(const QDomElement &actionElement)
{
    Log::instance()->log(Log::Debug, QStringLiteral("ClickAction::ClickAction(const QDomElement & actionElement)"));
    load(actionElement);
}

void ClickAction::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("type")))
        m_type = element.attribute(QStringLiteral("type")).toInt(nullptr, 10);
}

QPoint ClickAction::centreOf(const QRect &rect)
{
    // Integer division rounds toward zero, also left of the primary screen.
    return QPoint((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
}

void ClickAction::hideOverlay(MainController &controller)
{
    // Nothing may be injected before the window system has taken the overlay
    // (and any frame of it) off the screen, or the click lands on the overlay.
    controller.view().hideAndFlush();
}

void ClickAction::exec(MainController &controller)
{
    Log::instance()->log(Log::Debug, QStringLiteral("ClickAction::exec"));
    // The layer, not a menu that may be in front of it.
    Layer *layer = controller.currentLayer();
    if (!layer)
        return;
    AbstractItem *item = layer->focusedItem();
    if (!item || !item->box())
        return;

    QCursor::setPos(centreOf(item->box()->rect()));
    hideOverlay(controller);
    ICommunicationGraphicalServer *explorer = controller.explorer();
    if (explorer && m_type >= ICommunicationGraphicalServer::LeftClick
        && m_type <= ICommunicationGraphicalServer::DoubleLeftClick)
        explorer->click(m_type);
    QThread::msleep(kPauseMs);
    controller.view().showOverlay();
    if (explorer)
        explorer->restoreFocus(*controller.targetWindow(), *controller.targetWindow());
}
