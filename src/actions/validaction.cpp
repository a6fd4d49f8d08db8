// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/validaction.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "navigation/scenestack.h"

// Relays a validation to the action of the box that has the focus in the front scene; it keeps no
// data, so load reads nothing, and a missing scene, item, box or action ends exec without effect.
ValidAction::ValidAction()
{
    qCDebug(lcActions).noquote() << QStringLiteral("ValidAction::ValidAction()");
}

void ValidAction::load(const QDomElement &)
{
}

void ValidAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("ValidAction::exec");
    AbstractScene *scene = context.sceneStack().currentScene();
    if (!scene)
        return;
    AbstractItem *item = scene->focusedItem();
    if (!item || !item->box())
        return;
    if (IAction *action = IAction::of(item->box()->action()))
        action->exec(context);
}
