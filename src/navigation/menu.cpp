#include "navigation/menu.h"

#include "navigation/abstractitem.h"
#include "navigation/focusnavigator.h"

#include <QRectF>

Menu::Menu(const QString &menuId)
    : AbstractScene(menuId)
{
    m_type = MenuScene;
}

QRect Menu::region() const
{
    // Each value is cut toward zero before the sums are formed.
    const QRectF bounds = itemsBoundingRect();
    const int left = int(bounds.left());
    const int top = int(bounds.top());
    const int width = int(bounds.width());
    const int height = int(bounds.height());
    return QRect(QPoint(left, top), QPoint(width + left - 1, height + top - 1));
}

IAction *Menu::handleKey(int key)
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
