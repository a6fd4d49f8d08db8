// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/quitaction.h"

#include "actions/actioncontext.h"
#include "actions/pointeractions.h"

QuitAction::QuitAction() = default;

QuitAction::QuitAction(const QDomElement &)
{
}

void QuitAction::load(const QDomElement &)
{
}

void QuitAction::exec(ActionContext &context)
{
    // The view's close handler tells the tray, which stops navigation.
    HeldDrag::drop();
    context.closeOverlay();
}
