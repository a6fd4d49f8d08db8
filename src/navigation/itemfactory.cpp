// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/itemfactory.h"

#include "configuration/box.h"
#include "navigation/controlitem.h"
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
    case Box::Control:
        return new ControlItem(box);
    default:
        qCWarning(lcNavigation).noquote() << QStringLiteral("Box de type Inconnu");
        return nullptr;
    }
}
