// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// Closes the overlay; the program stays in the tray.
class QuitAction : public IAction
{
public:
    QuitAction();
    explicit QuitAction(const QDomElement &element);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
};
