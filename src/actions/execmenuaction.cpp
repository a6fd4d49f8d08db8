// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/execmenuaction.h"

#include "actions/logging.h"

// Builds its children from the direct "action" child elements and runs them one after another;
// load() appends, so loading a second element adds to the list instead of replacing it.
ExecMenuAction::ExecMenuAction(const QDomElement &domElement)
{
    qCDebug(lcActions).noquote() << QStringLiteral(
        "ExecMenuAction::ExecMenuAction(const QDomElement & domElement)");
    load(domElement);
}

ExecMenuAction::~ExecMenuAction()
{
    qDeleteAll(m_children);
}

void ExecMenuAction::load(const QDomElement &element)
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        // Text and comment nodes convert to a null element and are skipped here.
        if (child.isNull() || child.tagName() != QLatin1String("action"))
            continue;
        qCDebug(lcActions).noquote() << QStringLiteral("action added");
        if (IAction *action = IDomFactory::createInstance(child))
            m_children.append(action);
    }
}

void ExecMenuAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("ExecMenuAction::exec");
    if (m_children.isEmpty()) {
        qCDebug(lcActions).noquote() << QStringLiteral("Action null, rien a executer");
        return;
    }
    // The loop does not wait for a child whose work goes on after its exec() returns.
    for (IAction *child : std::as_const(m_children))
        child->exec(context);
}
