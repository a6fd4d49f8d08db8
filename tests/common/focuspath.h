// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The shortest way, in arrow keys, from the focused item of a layer to another
// of its items without leaving a row (a move that a layer answers with the
// menu "Navigation" is not taken), found with the program's own focus moves on
// a copy of the layer.

#include "configuration/programcontext.h"
#include "navigation/abstractitem.h"
#include "navigation/customitem.h"
#include "navigation/layer.h"

#include <QList>
#include <QQueue>

namespace vektest {

inline QList<int> focusPath(const Layer &layer, int target)
{
    const QList<AbstractItem *> items = layer.itemList();
    const int start = int(items.indexOf(layer.focusedItem()));
    if (start < 0 || target < 0 || target >= items.size())
        return {};
    Layer copy(layer.context());
    QList<AbstractItem *> mirrors;
    for (AbstractItem *item : items)
        mirrors << new CustomItem(item->box());
    copy.initialize(mirrors);
    const int keys[] = { Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up };
    QList<int> previous(items.size(), -1);
    QList<int> key(items.size(), 0);
    previous[start] = start;
    QQueue<int> queue;
    queue.enqueue(start);
    while (!queue.isEmpty() && previous[target] < 0) {
        const int from = queue.dequeue();
        for (int k : keys) {
            copy.giveFocus(copy.itemList().at(from));
            if (copy.handleKey(k))
                continue; // the menu "Navigation" would open
            const int to = int(copy.itemList().indexOf(copy.focusedItem()));
            if (to >= 0 && previous[to] < 0) {
                previous[to] = from;
                key[to] = k;
                queue.enqueue(to);
            }
        }
    }
    QList<int> path;
    if (previous[target] < 0)
        return path;
    for (int at = target; at != start; at = previous[at])
        path.prepend(key[at]);
    return path;
}

} // namespace vektest
