#include "actions/cancelaction.h"

#include "actions/logging.h"
#include "app/log.h"
#include "app/maincontroller.h"

CancelAction::CancelAction() = default;

CancelAction::CancelAction(const QDomElement &)
{
}

void CancelAction::load(const QDomElement &)
{
}

void CancelAction::exec(MainController &controller)
{
    Log::instance()->log(lcActions(), Log::Debug, QStringLiteral("CancelAction::exec"));
    controller.popScene();
}
