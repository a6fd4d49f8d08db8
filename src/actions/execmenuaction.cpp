#include "actions/execmenuaction.h"

#include "actions/logging.h"
#include "app/log.h"

ExecMenuAction::ExecMenuAction(const QDomElement &domElement)
{
    Log::instance()->log(lcActions(), Log::Debug,
        QStringLiteral("ExecMenuAction::ExecMenuAction(const QDomElement & domElement)"));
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
        if (child.isNull() || child.tagName() != QLatin1String("action"))
            continue;
        Log::instance()->log(lcActions(), Log::Debug, QStringLiteral("action added"));
        if (IAction *action = IDomFactory::createInstance(child))
            m_children.append(action);
    }
}

void ExecMenuAction::exec(MainController &controller)
{
    Log::instance()->log(lcActions(), Log::Debug, QStringLiteral("ExecMenuAction::exec"));
    if (m_children.isEmpty()) {
        Log::instance()->log(lcActions(), Log::Debug, QStringLiteral("Action null, rien a executer"));
        return;
    }
    for (IAction *child : std::as_const(m_children))
        child->exec(controller);
}
