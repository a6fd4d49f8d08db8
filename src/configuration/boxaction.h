// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDomElement>
#include <QString>

// What a box runs when it is validated, as the configuration holds it: an
// object it owns and never looks into. The action types themselves, and the
// factory that builds them from "action" elements, belong to the program's
// actions; until a factory is installed no box gets an action.
class BoxAction
{
public:
    virtual ~BoxAction();

    // Builds a new action from an "action" element; may return null.
    using Factory = BoxAction *(*)(const QDomElement &element);
    static void setFactory(Factory factory);
    // The installed factory's action for the element; null without one.
    static BoxAction *create(const QDomElement &element);
    // Where the boxes being read come from, for the messages of their actions:
    // the configuration names each file while it builds its boxes.
    static void setSourceFile(const QString &path);
    // "the box at line N of <file>" for an action element being read.
    static QString placeOf(const QDomElement &actionElement);

    // The action that opens a menu (a "PopMenu" element naming it).
    static BoxAction *openMenu(const QString &menuId);
};
