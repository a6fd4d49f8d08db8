#include "actions/quitaction.h"

#include "app/maincontroller.h"

QuitAction::QuitAction() = default;

QuitAction::QuitAction(const QDomElement &)
{
}

void QuitAction::load(const QDomElement &)
{
}

void QuitAction::exec(MainController &controller)
{
    // The view's close handler tells the tray, which stops navigation.
    controller.view().close();
}
