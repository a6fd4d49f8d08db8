// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/cancelaction.h"

#include "actions/actioncontext.h"
#include "actions/logging.h"
#include "actions/pointeractions.h"
#include "navigation/scenestack.h"

CancelAction::CancelAction() = default;

CancelAction::CancelAction(const QDomElement &)
{
}

void CancelAction::load(const QDomElement &)
{
}

void CancelAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("CancelAction::exec");
    HeldDrag::drop();
    context.sceneStack().popScene();
}
