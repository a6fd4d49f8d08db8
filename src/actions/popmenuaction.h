// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

#include <QString>

// Shows a menu by its id, reusing the menu scene already in the stack. The
// focus goes to its first entry, or, when asked, to its first left click.
class PopMenuAction : public IAction
{
public:
    enum class Focus { FirstEntry, LeftClick };

    explicit PopMenuAction(const QDomElement &element);
    explicit PopMenuAction(const QString &menuId, Focus focus = Focus::FirstEntry);
    ~PopMenuAction() override;

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    const QString &menuId() const { return m_menuId; }
    Focus focus() const { return m_focus; }

private:
    QString m_menuId;
    Focus m_focus = Focus::FirstEntry;
};
