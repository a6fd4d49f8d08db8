// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

class AbstractItem;
class Box;
class Configuration;
struct ProgramContext;

// The items of what a scene or a layer shows, built from the boxes the
// configuration selects: a program's boxes (or the grid over its window), a
// menu's entries, and the boxes one zoom level in or out. Items are appended
// to the list given.
class ItemBuilder
{
public:
    static void programItems(const Configuration &configuration, const ProgramContext &context,
        QList<AbstractItem *> &items);
    static void menuItems(const Configuration &configuration, const QString &menuId, QList<AbstractItem *> &items);
    static void zoomIn(const Configuration &configuration, const Box *box, QList<AbstractItem *> &items);
    static void zoomOut(const Configuration &configuration, const Box *box, QList<AbstractItem *> &items);
    // The controls a holder box keeps (Box::controlsHolder()).
    static void controlItems(const Box *holder, QList<AbstractItem *> &items);

private:
    static void append(const QList<Box *> &boxes, QList<AbstractItem *> &items);
};
