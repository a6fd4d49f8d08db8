// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/menuitem.h"

MenuItem::MenuItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}
