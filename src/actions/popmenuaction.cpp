// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/popmenuaction.h"

#include "actions/actioncontext.h"
#include "actions/clickaction.h"
#include "actions/logging.h"
#include "configuration/configuration.h"
#include "configuration/languages.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/menu.h"
#include "navigation/scenestack.h"
#include "platform/desktopinput.h"

PopMenuAction::PopMenuAction(const QDomElement &element)
{
    qCDebug(lcActions).noquote() << QStringLiteral(
        "PopMenuAction::PopMenuAction(QDomElement const & domElement)");
    load(element);
}

PopMenuAction::PopMenuAction(const QString &menuId, Focus focus)
    : m_menuId(menuId)
    , m_focus(focus)
{
    qCDebug(lcActions).noquote() << QStringLiteral("PopMenuAction::PopMenuAction(QString const & menuId)");
}

PopMenuAction::~PopMenuAction() = default;

void PopMenuAction::load(const QDomElement &element)
{
    m_menuId = element.attribute(QStringLiteral("MenuId"));
}

namespace {
// The menu's first entry that left-clicks, when it has one.
AbstractItem *leftClickEntry(const AbstractScene &menu)
{
    for (AbstractItem *item : menu.itemList()) {
        const auto *click = dynamic_cast<const ClickAction *>(IAction::of(item->action()));
        if (click && click->clickType() == DesktopInput::LeftClick)
            return item;
    }
    return nullptr;
}
} // namespace

void PopMenuAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("PopMenuAction::exec");

    // A menu may come in a variant for the language the program speaks
    // ("KeyboardLetters-fr"), such as letters in the order of their frequency.
    QString menuId = m_menuId + QLatin1Char('-') + Languages::codeOf(Languages::current());
    if (!context.configuration().hasMenu(menuId))
        menuId = m_menuId;
    AbstractScene *menu = context.sceneStack().sceneByName(menuId);
    if (menu && menu->isType(AbstractScene::MenuScene)) {
        menu->focusFirst();
    } else {
        QList<AbstractItem *> items;
        ItemBuilder::menuItems(context.configuration(), menuId, items);
        if (items.isEmpty())
            return;
        menu = new Menu(menuId);
        menu->initialize(items);
    }
    // Over a control the commonest action is one validation away.
    if (m_focus == Focus::LeftClick) {
        if (AbstractItem *click = leftClickEntry(*menu))
            menu->giveFocus(click);
    }
    context.sceneStack().showScene(menu);
}
