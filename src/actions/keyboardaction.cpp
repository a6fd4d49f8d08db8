// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/keyboardaction.h"

#include "actions/actioncontext.h"
#include "actions/actionsequence.h"
#include "actions/clickaction.h"
#include "actions/logging.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/layer.h"
#include "navigation/scenestack.h"
#include "platform/desktopinput.h"

KeyboardAction::KeyboardAction(const QDomElement &actionElement)
{
    qCDebug(lcActions).noquote() << QStringLiteral("KeyboardAction::KeyboardAction");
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

void KeyboardAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("KeyboardAction::exec");
    // The layer's focused cell, not a menu entry that may be in front of it.
    AbstractItem *item = context.sceneStack().currentLayerItem();
    if (!item)
        return;

    context.input().movePointer(ClickAction::centreOf(item->box()->rect()));
    const QString press = m_press;
    auto *sequence = new ActionSequence(context);
    sequence
        ->hideOverlay() // really off the screen before the click
        .then([&context] { context.input().click(DesktopInput::LeftClick); })
        // The keys belong to the clicked window, whose focus the window manager
        // hands over on its own time.
        .waitUntil([&context, press] { return press.isEmpty() || context.input().clickSettled(); },
            kClickFocusTimeoutMs)
        .then([&context, press] {
            for (const QChar character : press)
                context.input().pressKey(keyCodeOf(character));
        })
        .showOverlay()
        .start();
}
