#include "actions/moveaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "navigation/abstractscene.h"
#include "platform/logsink.h"

MoveAction::MoveAction(const QDomElement &actionElement)
{
    LogSink::write(
        lcActions(), LogSink::Debug, QStringLiteral("MoveAction::MoveAction(const QDomElement & actionElement)"));
    load(actionElement);
}

MoveAction::MoveAction(int key)
    : m_key(key)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("MoveAction::MoveAction(int key)--"));
}

void MoveAction::load(const QDomElement &element)
{
    m_key = element.attribute(QStringLiteral("key")).toInt(nullptr, 10);
}

void MoveAction::exec(MainController &controller)
{
    LogSink::write(
        lcActions(), LogSink::Debug, QStringLiteral("MoveAction::exec ") + QString::number(m_key));
    AbstractScene *scene = controller.currentScene();
    if (!scene)
        return;
    // The answer belongs to the scene.
    if (IAction *next = scene->handleKey(m_key))
        next->exec(controller);
}
