// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/focusnavigator.h"

#include "navigation/abstractitem.h"
#include "navigation/abstractscene.h"

#include <QRectF>

namespace {
struct Position
{
    QList<AbstractItem *> items;
    AbstractItem *current = nullptr;
    int index = -1;

    bool valid() const { return current && !items.isEmpty(); }
};

Position positionOf(const AbstractScene &scene)
{
    Position p;
    p.items = scene.itemList();
    p.current = scene.focusedItem();
    if (p.current)
        p.index = p.items.indexOf(p.current);
    return p;
}

// The column of the current item, from the top edge down to its top plus the
// scene's height; the current item's own height plays no part.
QRectF probe(const AbstractScene &scene, const AbstractItem *current)
{
    const QRectF r = current->rect();
    const QRect region = scene.region();
    // The height in floating point: an int rectangle's own height may overflow.
    return QRectF(r.x(), 0.0, r.width(), r.y() + (qreal(region.bottom()) - region.top() + 1));
}

FocusNavigator::Step step(AbstractScene &scene, bool forward)
{
    FocusNavigator::Step result;
    const Position p = positionOf(scene);
    if (!p.valid())
        return result;
    const int n = p.items.size();
    int j = forward ? p.index + 1 : p.index - 1;
    if (j < 0) {
        j = n - 1;
        result.wrapped = true;
    } else if (j >= n) {
        j = 0;
        result.wrapped = true;
    }
    const qreal oldX = p.current->rect().x();
    AbstractItem *next = p.items.at(j);
    scene.giveFocus(next);
    const qreal newX = next->rect().x();
    result.moved = true;
    result.leftRow = result.wrapped || (forward ? newX < oldX : newX > oldX);
    return result;
}
} // namespace

FocusNavigator::Step FocusNavigator::stepBack(AbstractScene &scene)
{
    return step(scene, false);
}

FocusNavigator::Step FocusNavigator::stepForward(AbstractScene &scene)
{
    return step(scene, true);
}

bool FocusNavigator::searchUp(AbstractScene &scene)
{
    const Position p = positionOf(scene);
    if (!p.valid())
        return false;
    const QRectF column = probe(scene, p.current);
    for (int k = p.index - 1; k >= 0; --k) {
        AbstractItem *candidate = p.items.at(k);
        if (candidate->rect().intersects(column)) {
            scene.giveFocus(candidate);
            return true;
        }
    }
    return step(scene, false).moved;
}

bool FocusNavigator::searchDown(AbstractScene &scene)
{
    const Position p = positionOf(scene);
    if (!p.valid())
        return false;
    const QRectF column = probe(scene, p.current);
    const int n = p.items.size();
    for (int k = 0; k < n; ++k) {
        AbstractItem *candidate = p.items.at((p.index + 1 + k) % n);
        if (candidate->rect().intersects(column)) {
            scene.giveFocus(candidate);
            return true;
        }
    }
    return step(scene, true).moved;
}
