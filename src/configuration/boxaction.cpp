// SPDX-License-Identifier: GPL-3.0-or-later

#include "configuration/boxaction.h"

#include <QDomDocument>

namespace {
BoxAction::Factory installedFactory = nullptr;
}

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
