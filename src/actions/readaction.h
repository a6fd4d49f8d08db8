// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

// Hides the overlay for a while so that the user can read the screen under it.
class ReadAction : public IAction
{
public:
    explicit ReadAction(const QDomElement &actionElement);

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    uint time() const { return m_time; }

private:
    uint m_time = 700; // milliseconds
};
