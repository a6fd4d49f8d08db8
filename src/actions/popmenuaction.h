// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

#include <QString>

// Shows a menu by its id, reusing the menu scene already in the stack.
class PopMenuAction : public IAction
{
public:
    explicit PopMenuAction(const QDomElement &element);
    explicit PopMenuAction(const QString &menuId);
    ~PopMenuAction() override;

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    const QString &menuId() const { return m_menuId; }

private:
    QString m_menuId;
};
