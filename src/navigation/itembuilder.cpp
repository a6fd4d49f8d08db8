// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/itembuilder.h"

#include "configuration/box.h"
#include "configuration/configuration.h"
#include "navigation/itemfactory.h"

void ItemBuilder::programItems(
    const Configuration &configuration, const ProgramContext &context, QList<AbstractItem *> &items)
{
    append(configuration.programBoxes(context), items);
}

void ItemBuilder::menuItems(const Configuration &configuration, const QString &menuId, QList<AbstractItem *> &items)
{
    append(configuration.menuBoxes(menuId), items);
}

void ItemBuilder::zoomIn(const Configuration &configuration, const Box *box, QList<AbstractItem *> &items)
{
    append(configuration.zoomInBoxes(box), items);
}

void ItemBuilder::zoomOut(const Configuration &configuration, const Box *box, QList<AbstractItem *> &items)
{
    append(configuration.zoomOutBoxes(box), items);
}

void ItemBuilder::controlItems(const Box *holder, QList<AbstractItem *> &items)
{
    if (holder)
        append(holder->children(), items);
}

void ItemBuilder::append(const QList<Box *> &boxes, QList<AbstractItem *> &items)
{
    for (Box *box : boxes) {
        // A box meant for another desktop (with or without a tray) is left out;
        // a new grid cell is always shown.
        if (box && box->type() != Box::GridCell && !box->isShownHere())
            continue;
        items.append(createItem(box));
    }
}
