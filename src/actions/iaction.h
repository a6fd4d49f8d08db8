#pragma once

#include "actions/idomfactory.h"

class MainController;

// A command run on the controller: attached to a box, or built for one key.
class IAction : public IDomFactory
{
public:
    virtual void exec(MainController &controller) = 0;
};
