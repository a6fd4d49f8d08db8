// SPDX-License-Identifier: GPL-3.0-or-later
// The program's mark, shared by the picture generators: four arrows around a
// disc (the five commands), drawn in a 100 x 100 design square as filled
// shapes with a dark outline.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>

namespace programicon {

struct Shape
{
    QPainterPath path;
    QColor fill;
    qreal outline; // width of the dark outline, in design units
};

inline QColor ink()
{
    return QColor(20, 20, 28);
}

inline QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.addPolygon(QPolygonF({ a, b, c }));
    path.closeSubpath();
    return path;
}

// The mark alone, on a transparent ground (the tray icon).
inline QList<Shape> mark()
{
    const QColor green(30, 160, 60);
    const QColor blue(30, 110, 230);
    QPainterPath disc;
    disc.addEllipse(QPointF(50, 50), 16, 16);
    return {
        { disc, green, 6 },
        { triangle({ 50, 2 }, { 66, 24 }, { 34, 24 }), blue, 5 },
        { triangle({ 50, 98 }, { 66, 76 }, { 34, 76 }), blue, 5 },
        { triangle({ 2, 50 }, { 24, 34 }, { 24, 66 }), blue, 5 },
        { triangle({ 98, 50 }, { 76, 34 }, { 76, 66 }), blue, 5 },
    };
}

// The application icon: the mark on a light rounded tile, so that it reads on
// dark and light menus alike.
inline QList<Shape> applicationIcon()
{
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
    QList<Shape> shapes { { tile, QColor(236, 243, 255), 4 } };
    QTransform inside;
    inside.translate(14, 14);
    inside.scale(0.72, 0.72);
    for (const Shape &shape : mark())
        shapes << Shape { inside.map(shape.path), shape.fill, shape.outline * 0.72 };
    return shapes;
}

} // namespace programicon
