#include "actions/keyboardaction.h"

#include "actions/clickaction.h"
#include "actions/logging.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/layer.h"
#include "platform/icommunicationgraphicalserver.h"
#include "platform/logsink.h"

#include <QCursor>

KeyboardAction::KeyboardAction(const QDomElement &actionElement)
{
    LogSink::write(lcActions(), LogSink::Debug,
        QStringLiteral("KeyboardAction::KeyboardAction(const QDomElement & actionElement)"));
    load(actionElement);
}

void KeyboardAction::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("press")))
        m_press = element.attribute(QStringLiteral("press"));
}

int KeyboardAction::keyCodeOf(QChar character)
{
    return static_cast<unsigned char>(character.toLatin1());
}

void KeyboardAction::exec(MainController &controller)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("KeyboardAction::exec"));
    // The layer's focused cell, not a menu entry that may be in front of it.
    AbstractItem *item = controller.currentLayerItem();
    if (!item)
        return;

    QCursor::setPos(ClickAction::centreOf(item->box()->rect()));
    controller.view().hideAndFlush(); // really off the screen before the click
    ICommunicationGraphicalServer *explorer = controller.explorer();
    if (explorer) {
        explorer->click(ICommunicationGraphicalServer::LeftClick);
        for (const QChar character : std::as_const(m_press))
            explorer->pressKey(keyCodeOf(character));
    }
    controller.view().showOverlay();
    if (explorer)
        explorer->restoreFocus(*controller.targetWindow(), *controller.targetWindow());
}
