#pragma once

#include "actions/iaction.h"

class AbstractScene;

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
    void exec(MainController &controller) override;

    AbstractScene *scene() const { return m_scene; }

private:
    AbstractScene *m_scene = nullptr;
};
