// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/moveaction.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"
#include "navigation/abstractscene.h"
#include "navigation/scenestack.h"

// Turns a key code, read from an element or given directly, into whatever action the front scene
// answers with. exec passes the code to the scene and runs the answer in the same context; without
// a scene or an answer, nothing happens.
MoveAction::MoveAction(const QDomElement &actionElement)
{
    qCDebug(lcActions).noquote() << QStringLiteral(
        "MoveAction::MoveAction(const QDomElement & actionElement)");
    load(actionElement);
}

MoveAction::MoveAction(int key)
    : m_key(key)
{
    qCDebug(lcActions).noquote() << QStringLiteral("MoveAction::MoveAction(int key)--");
}

void MoveAction::load(const QDomElement &element)
{
    // A missing or non-numeric key gives 0, since toInt returns 0 on failure.
    m_key = element.attribute(QStringLiteral("key")).toInt(nullptr, 10);
}

void MoveAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("MoveAction::exec ") + QString::number(m_key);
    AbstractScene *scene = context.sceneStack().currentScene();
    if (!scene)
        return;
    // The answer belongs to the scene.
    if (IAction *next = IAction::of(scene->handleKey(m_key)))
        next->exec(context);
}
