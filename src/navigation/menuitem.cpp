#include "navigation/menuitem.h"

MenuItem::MenuItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}
