#include "navigation/itemfactory.h"

#include "app/log.h"
#include "configuration/box.h"
#include "navigation/customitem.h"
#include "navigation/defaultitem.h"
#include "navigation/logging.h"
#include "navigation/menuitem.h"

AbstractItem *createItem(Box *box)
{
    switch (box->type()) {
    case Box::GridCell:
        return new DefaultItem(box);
    case Box::CustomBox:
        return new CustomItem(box);
    case Box::MenuEntry:
        return new MenuItem(box);
    default:
        Log::instance()->log(lcNavigation(), Log::Warning, QStringLiteral("Box de type Inconnu"));
        return nullptr;
    }
}
