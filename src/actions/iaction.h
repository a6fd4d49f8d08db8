// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/idomfactory.h"
#include "configuration/boxaction.h"

class ActionContext;

// A command run in the program: attached to a box, or built for one key.
class IAction : public IDomFactory, public BoxAction
{
public:
    virtual void exec(ActionContext &context) = 0;
    // A copy, for a command that has to wait while another action is in
    // progress; null for the actions that are only run from their box.
    virtual IAction *clone() const { return nullptr; }

    // The command a box or a scene holds; null when there is none.
    static IAction *of(BoxAction *action) { return dynamic_cast<IAction *>(action); }
};
