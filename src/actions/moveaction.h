// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// One directional command: hands a Qt key code to the front scene and runs the
// action the scene answers with.
class MoveAction : public IAction
{
public:
    explicit MoveAction(const QDomElement &actionElement);
    explicit MoveAction(int key);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
    IAction *clone() const override { return new MoveAction(*this); }

    int key() const { return m_key; }

private:
    int m_key = 0;
};
