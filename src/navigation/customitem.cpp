#include "navigation/customitem.h"

CustomItem::CustomItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}
