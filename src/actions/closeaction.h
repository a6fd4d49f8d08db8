// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "actions/iaction.h"
#include "navigation/abstractscene.h"

#include <QPointer>

// Closes a scene (by default the layer nearest the front) and goes back to the
// menu "Home". The scene is not owned.
class CloseAction : public IAction
{
public:
    explicit CloseAction(AbstractScene *scene = nullptr);
    // From a file: the element names no scene.
    explicit CloseAction(const QDomElement &element);
    ~CloseAction() override;

    void load(const QDomElement &element) override;
    void exec(ActionContext &context) override;
    IAction *clone() const override { return new CloseAction(*this); }

    AbstractScene *scene() const { return m_scene; }

private:
    // A scene named at construction that has gone since closes nothing.
    QPointer<AbstractScene> m_scene;
    bool m_named = false;
};
