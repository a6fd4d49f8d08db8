#include "actions/cancelaction.h"

#include "actions/logging.h"
#include "app/maincontroller.h"
#include "platform/logsink.h"

CancelAction::CancelAction() = default;

CancelAction::CancelAction(const QDomElement &)
{
}

void CancelAction::load(const QDomElement &)
{
}

void CancelAction::exec(MainController &controller)
{
    LogSink::write(lcActions(), LogSink::Debug, QStringLiteral("CancelAction::exec"));
    controller.popScene();
}
