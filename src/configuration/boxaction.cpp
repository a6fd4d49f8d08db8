// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/boxaction.h"

#include <QDomDocument>

namespace {
// Builds box actions through a factory function and words where an element came from, for
// messages. The factory and the file path are shared by all callers, so the factory has to be
// installed before boxes are made, and the path set while a file's boxes are built.
BoxAction::Factory installedFactory = nullptr;
QString sourceFile;
} // namespace

BoxAction::~BoxAction() = default;

void BoxAction::setFactory(Factory factory)
{
    installedFactory = factory;
}

BoxAction *BoxAction::create(const QDomElement &element)
{
    return installedFactory ? installedFactory(element) : nullptr;
}

BoxAction *BoxAction::openMenu(const QString &menuId)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("action"));
    element.setAttribute(QStringLiteral("id"), QStringLiteral("PopMenu"));
    element.setAttribute(QStringLiteral("MenuId"), menuId);
    return create(element);
}

void BoxAction::setSourceFile(const QString &path)
{
    sourceFile = path;
}

QString BoxAction::placeOf(const QDomElement &actionElement)
{
    const QDomNode box = actionElement.parentNode();
    // The parent is the enclosing box. An element made by openMenu() has no parent and no positive
    // line number.
    const int line = box.isNull() ? actionElement.lineNumber() : box.lineNumber();
    if (sourceFile.isEmpty())
        return line > 0 ? QStringLiteral("the box at line %1").arg(line)
                        : QStringLiteral("a box built in the program");
    return QStringLiteral("the box at line %1 of %2").arg(line).arg(sourceFile);
}
