#include "actions/validaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "configuration/box.h"
#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"
#include "platform/logsink.h"

ValidAction::ValidAction()
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("ValidAction::ValidAction()"));
}

void ValidAction::load(const QDomElement &)
{
}

void ValidAction::exec(MainController &controller)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("ValidAction::exec"));
    AbstractScene *scene = controller.currentScene();
    if (!scene)
        return;
    AbstractItem *item = scene->focusedItem();
    if (!item || !item->box())
        return;
    if (IAction *action = item->box()->action())
        action->exec(controller);
}
