// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// Validation: runs the action of the box focused in the front scene.
class ValidAction : public IAction
{
public:
    ValidAction();

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
    IAction *clone() const override { return new ValidAction(*this); }
};
