#include "actions/registration.h"

#include "actions/closeaction.h"
#include "actions/idomfactory.h"
#include "actions/popmenuaction.h"

namespace {
template<typename T>
IAction *create(const QDomElement &element)
{
    return new T(element);
}
} // namespace

void registerActionTypes()
{
    // Order: Cancel, Click, Close, Keyboard, ExecMenu, ExecProcess, Move, PopMenu,
    // Quit, Read, Zoom. Each type is added here when its class exists.
    IDomFactory::registerType(QStringLiteral("Close"), &create<CloseAction>);
    IDomFactory::registerType(QStringLiteral("PopMenu"), &create<PopMenuAction>);
}
