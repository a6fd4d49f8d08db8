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
