// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "configuration/boxaction.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

namespace vektest {

// What a box holds, for the suites below actions: the factory the program's
// actions install, reduced to the action ids a suite names. Each action keeps
// the attributes of its element; the live ones are counted, and every id the
// factory was asked for is written down.
class RecordedAction : public BoxAction
{
public:
    explicit RecordedAction(const QDomElement &element)
        : id(element.attribute(QStringLiteral("id")))
        , name(element.attribute(QStringLiteral("name")))
        , menuId(element.attribute(QStringLiteral("MenuId")))
    {
        ++liveCount();
    }
    ~RecordedAction() override { --liveCount(); }

    // Boxes read from now on get a RecordedAction for an element whose "id" is
    // one of ids, and none for any other.
    static void install(const QStringList &ids)
    {
        knownIds() = ids;
        BoxAction::setFactory(&create);
    }
    static int &liveCount()
    {
        static int count = 0;
        return count;
    }
    // The "id" of every element the factory was asked for, in order.
    static QStringList &requestedIds()
    {
        static QStringList ids;
        return ids;
    }

    const QString id;
    const QString name;
    const QString menuId;

private:
    static QStringList &knownIds()
    {
        static QStringList ids;
        return ids;
    }
    static BoxAction *create(const QDomElement &element)
    {
        const QString id = element.attribute(QStringLiteral("id"));
        requestedIds() << id;
        return knownIds().contains(id) ? new RecordedAction(element) : nullptr;
    }
};

} // namespace vektest
