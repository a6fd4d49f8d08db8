// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/closeaction.h"

#include "actions/actioncontext.h"
#include "navigation/abstractscene.h"
#include "navigation/scenestack.h"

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
        const int grid = context.sceneStack().indexOfSceneType(AbstractScene::GridLayer);
        const int custom = context.sceneStack().indexOfSceneType(AbstractScene::CustomLayer);
        if (grid == -1)
            index = custom;
        else if (custom == -1)
            index = grid;
        else
            index = qMin(grid, custom);
    }
    if (index == -1)
        return;
    context.sceneStack().closeSceneAt(index);
}
