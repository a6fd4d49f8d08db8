#include "actions/closeaction.h"

#include "app/maincontroller.h"
#include "navigation/abstractscene.h"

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

void CloseAction::exec(MainController &controller)
{
    int index = -1;
    if (m_named) {
        index = controller.indexOfScene(m_scene);
    } else {
        const int grid = controller.indexOfSceneType(AbstractScene::GridLayer);
        const int custom = controller.indexOfSceneType(AbstractScene::CustomLayer);
        if (grid == -1)
            index = custom;
        else if (custom == -1)
            index = grid;
        else
            index = qMin(grid, custom);
    }
    if (index == -1)
        return;
    controller.closeSceneAt(index);
}
