// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/menu.h"

#include "navigation/abstractitem.h"
#include "navigation/focusnavigator.h"

#include <QRectF>

#include <limits>

namespace {
// Doubles hold integers exactly up to 2^53: values are cut there, and sums of
// two of them stay far inside 64 bits.
constexpr qreal kExactInteger = 9007199254740992.0;
} // namespace

Menu::Menu(const QString &menuId)
    : AbstractScene(menuId)
{
    m_type = MenuScene;
}

QRect Menu::region() const
{
    // Each value is cut toward zero before the sums are formed. Items come from
    // boxes within the coordinate range, but the sums are formed in 64 bits and
    // bounded all the same: no item can make them overflow.
    const QRectF bounds = itemsBoundingRect();
    const auto cut = [](qreal value) { return qint64(qBound(-kExactInteger, value, kExactInteger)); };
    const auto bounded = [](qint64 value) {
        return int(
            qBound(qint64(std::numeric_limits<int>::min()), value, qint64(std::numeric_limits<int>::max())));
    };
    const qint64 left = cut(bounds.left());
    const qint64 top = cut(bounds.top());
    const qint64 width = cut(bounds.width());
    const qint64 height = cut(bounds.height());
    return QRect(
        QPoint(bounded(left), bounded(top)), QPoint(bounded(width + left - 1), bounded(height + top - 1)));
}

BoxAction *Menu::handleKey(int key)
{
    AbstractItem *focused = focusedItem();
    if (!focused)
        return nullptr;
    switch (key) {
    case Qt::Key_Return:
        return focused->action();
    case Qt::Key_Left:
        FocusNavigator::stepBack(*this);
        break;
    case Qt::Key_Up:
        FocusNavigator::searchUp(*this);
        break;
    case Qt::Key_Right:
        FocusNavigator::stepForward(*this);
        break;
    case Qt::Key_Down:
        FocusNavigator::searchDown(*this);
        break;
    default:
        break;
    }
    return nullptr;
}
