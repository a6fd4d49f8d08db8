// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/defaultitem.h"

#include "configuration/box.h"

DefaultItem::DefaultItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}

DefaultItem::~DefaultItem()
{
    delete box();
}
