#include "actions/keyboardaction.h"

#include "actions/actionsequence.h"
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
    const QString press = m_press;
    auto *sequence = new ActionSequence(controller);
    sequence
        ->hideOverlay() // really off the screen before the click
        .then([&controller] {
            if (ICommunicationGraphicalServer *explorer = controller.explorer())
                explorer->click(ICommunicationGraphicalServer::LeftClick);
        })
        // The keys belong to the clicked window, whose focus the window manager
        // hands over on its own time.
        .waitUntil(
            [&controller, press] {
                ICommunicationGraphicalServer *explorer = controller.explorer();
                return press.isEmpty() || !explorer || explorer->clickSettled();
            },
            kClickFocusTimeoutMs)
        .then([&controller, press] {
            if (ICommunicationGraphicalServer *explorer = controller.explorer()) {
                for (const QChar character : press)
                    explorer->pressKey(keyCodeOf(character));
            }
        })
        .showOverlay()
        .start();
}
