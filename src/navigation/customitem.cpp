// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/customitem.h"

CustomItem::CustomItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}
