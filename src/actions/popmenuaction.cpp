// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/popmenuaction.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"
#include "configuration/configuration.h"
#include "navigation/abstractitem.h"
#include "navigation/itembuilder.h"
#include "navigation/menu.h"
#include "navigation/scenestack.h"
#include "platform/logsink.h"

PopMenuAction::PopMenuAction(const QDomElement &element)
{
    LogSink::write(lcActions(), LogSink::Debug,
        QStringLiteral("PopMenuAction::PopMenuAction(QDomElement const & domElement)"));
    load(element);
}

PopMenuAction::PopMenuAction(const QString &menuId)
    : m_menuId(menuId)
{
    LogSink::write(
        lcActions(), LogSink::Debug, QStringLiteral("PopMenuAction::PopMenuAction(QString const & menuId)"));
}

PopMenuAction::~PopMenuAction() = default;

void PopMenuAction::load(const QDomElement &element)
{
    m_menuId = element.attribute(QStringLiteral("MenuId"));
}

void PopMenuAction::exec(ActionContext &context)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("PopMenuAction::exec"));

    AbstractScene *existing = context.sceneStack().sceneByName(m_menuId);
    if (existing && existing->isType(AbstractScene::MenuScene)) {
        existing->focusFirst();
        context.sceneStack().showScene(existing);
        return;
    }

    QList<AbstractItem *> items;
    ItemBuilder::menuItems(context.configuration(), m_menuId, items);
    if (items.isEmpty())
        return;
    auto *menu = new Menu(m_menuId);
    menu->initialize(items);
    context.sceneStack().showScene(menu);
}
