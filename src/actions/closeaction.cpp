// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/closeaction.h"

#include "actions/actioncontext.h"
#include "navigation/abstractscene.h"
#include "navigation/layer.h"
#include "navigation/scenestack.h"

// Resolves its target to an index in the scene stack and closes it there; m_named records that a
// scene was given, so an m_scene that has become null is told apart from the default of closing
// the current layer.
CloseAction::CloseAction(AbstractScene *scene)
    : m_scene(scene)
    , m_named(scene != nullptr)
{
}

CloseAction::CloseAction(const QDomElement &)
{
}

CloseAction::~CloseAction() = default;

void CloseAction::load(const QDomElement &)
{
}

void CloseAction::exec(ActionContext &context)
{
    int index = -1;
    if (m_named) {
        index = context.sceneStack().indexOfScene(m_scene);
    } else {
        // The layer nearest the front, whatever it shows.
        index = context.sceneStack().indexOfScene(context.sceneStack().currentLayer());
    }
    if (index == -1)
        return;
    context.sceneStack().closeSceneAt(index);
}
