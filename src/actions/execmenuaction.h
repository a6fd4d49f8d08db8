// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"

#include <QList>

// Runs its child actions in document order, so that one entry can do several
// things. Owns the children.
class ExecMenuAction : public IAction
{
public:
    explicit ExecMenuAction(const QDomElement &domElement);
    ~ExecMenuAction() override;

    ExecMenuAction(const ExecMenuAction &) = delete;
    ExecMenuAction &operator=(const ExecMenuAction &) = delete;

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;

    const QList<IAction *> &children() const { return m_children; }

private:
    QList<IAction *> m_children;
};
