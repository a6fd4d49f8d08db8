// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/controlitem.h"

#include "configuration/box.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

ControlItem::ControlItem(Box *box, QGraphicsItem *parent)
    : AbstractItem(box, parent)
{
}

void ControlItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const BoxStyle &style = box()->style();
    const QRectF r = rect();
    const bool focused = hasFocus();

    painter->save();
    painter->setOpacity(style.opacity());
    painter->setPen(QPen(Qt::black, 0));
    painter->setBrush(QBrush(QColor(currentColor())));
    painter->drawRect(r);

    // The fill alone may vanish on a control of the same colour: the focused
    // one also gets an opaque ring, black outside and white inside, drawn
    // within its rectangle (the overlay's shape follows the rectangles).
    if (focused) {
        painter->setOpacity(1.0);
        painter->setBrush(Qt::NoBrush);
        const qreal outer = qMin<qreal>(3.0, qMin(r.width(), r.height()) / 4.0);
        if (outer > 0.0) {
            painter->setPen(QPen(Qt::black, outer, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter->drawRect(r.adjusted(outer / 2, outer / 2, -outer / 2, -outer / 2));
            const qreal inner = outer / 1.5;
            painter->setPen(QPen(Qt::white, inner, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter->drawRect(
                r.adjusted(outer + inner / 2, outer + inner / 2, -outer - inner / 2, -outer - inner / 2));
        }
    }

    // The name, as plain text (drawText never reads markup), on one line and
    // cut to the box; a dark copy behind keeps it readable on light controls.
    QString label = style.text();
    if (!label.isEmpty()) {
        QFont font = painter->font();
        font.setPixelSize(qBound(8, int(r.height() * 0.45), 12));
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        const qreal margin = focused ? 5.0 : 2.0;
        const QRectF area = r.adjusted(margin, 0, -margin, 0);
        label = metrics.elidedText(label, Qt::ElideRight, qMax<qreal>(0.0, area.width()));
        if (!label.isEmpty()) {
            painter->setOpacity(1.0);
            const int flags = Qt::AlignCenter | Qt::TextSingleLine;
            painter->setPen(QColor(0, 0, 0, 200));
            painter->drawText(area.translated(1, 1), flags, label);
            const QString textColor = style.textColor();
            painter->setPen(textColor.isEmpty() ? QColor(Qt::white) : QColor(textColor));
            painter->drawText(area, flags, label);
        }
    }
    painter->restore();
}
