// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDomElement>
#include <QString>

class IAction;

// Builds a new action from its "action" element; may return null.
using ActionCreator = IAction *(*)(const QDomElement &element);

// Base of everything that is read from an XML element.
class IDomFactory
{
public:
    virtual ~IDomFactory();
    virtual void load(const QDomElement &element) = 0;

    // The action registry: type name (case-sensitive) -> creator.
    static void registerType(const QString &typeName, ActionCreator creator);
    // Reads the element's "id" and builds an action of that type, or returns null.
    static IAction *createInstance(const QDomElement &element);
    // Whether a type name is registered (for tests and diagnostics).
    static bool isRegistered(const QString &typeName);
};
