#pragma once

#include "actions/idomfactory.h"

class MainController;

// A command run on the controller: attached to a box, or built for one key.
class IAction : public IDomFactory
{
public:
    virtual void exec(MainController &controller) = 0;
    // A copy, for a command that has to wait while another action is in
    // progress; null for the actions that are only run from their box.
    virtual IAction *clone() const { return nullptr; }
};
