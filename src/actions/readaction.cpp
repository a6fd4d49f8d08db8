// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/readaction.h"

#include "actions/actioncontext.h"
#include "actions/actionsequence.h"
#include "actions/logging.h"

#include <climits>

ReadAction::ReadAction(const QDomElement &actionElement)
{
    qCDebug(lcActions).noquote() << QStringLiteral(
        "ReadAction::ReadAction(const QDomElement & actionElement)");
    load(actionElement);
}

void ReadAction::load(const QDomElement &element)
{
    if (element.hasAttribute(QStringLiteral("time")))
        m_time = element.attribute(QStringLiteral("time")).toUInt(nullptr, 10);
}

void ReadAction::exec(ActionContext &context)
{
    qCDebug(lcActions).noquote() << QStringLiteral("ReadAction::exec");
    auto *sequence = new ActionSequence(context);
    // Back with the keyboard focus before the action ends: the keys held for
    // its end, and the user's next ones, are meant for the overlay, not for the
    // window that had the focus while it was away.
    sequence->hideOverlay().pause(int(qMin<uint>(m_time, INT_MAX))).showOverlay().start();
}
