// SPDX-License-Identifier: GPL-3.0-or-later

#include "navigation/abstractitem.h"

#include "configuration/box.h"
#include "navigation/imagecache.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

AbstractItem::AbstractItem(Box *box, QGraphicsItem *parent)
    : QGraphicsRectItem(parent)
    , m_box(box)
{
    const QRect &r = box->rect();
    // In floating point: the width of an integer rectangle may not fit an int.
    setRect(QRectF(r.left(), r.top(), qreal(r.right()) - r.left() + 1, qreal(r.bottom()) - r.top() + 1));
    // A zero-width pen keeps the bounding rectangle equal to the rectangle, which the
    // focus search relies on.
    setPen(QPen(Qt::black, 0));
    m_currentColor = box->style().blurColor();
    setFlags(QGraphicsItem::ItemIsFocusable);
}

AbstractItem::~AbstractItem() = default;

BoxAction *AbstractItem::action() const
{
    return m_box->action();
}

void AbstractItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const BoxStyle &style = m_box->style();
    const QRectF r = rect();

    painter->setOpacity(style.opacity());
    painter->setBrush(QBrush(QColor(m_currentColor)));
    if (style.rounded())
        painter->drawRoundedRect(r, 15.0, 15.0, Qt::AbsoluteSize);
    else
        painter->drawRect(r);

    const QString &imagePath = style.imagePath();
    if (!imagePath.isEmpty()) {
        const QPixmap image = ImageCache::pixmap(imagePath);
        if (!image.isNull()) {
            const QPointF topLeft(r.x() + r.width() * 0.5 - image.width() * 0.5,
                r.y() + r.height() * 0.5 - image.height() * 0.5);
            painter->drawPixmap(topLeft, image);
        }
    }

    const QString &text = style.text();
    if (!text.isEmpty()) {
        if (!style.font().isEmpty())
            painter->setFont(QFont(style.font(), style.fontSize()));
        const QString textColor = style.textColor();
        if (!textColor.isEmpty())
            painter->setPen(QColor(textColor));
        // With an image the text sits centred along the bottom edge (bottom wins
        // over vertical centring); without one it is centred both ways.
        const int flags = imagePath.isEmpty() ? (Qt::AlignHCenter | Qt::AlignVCenter)
                                              : (Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom);
        painter->drawText(r, flags, text);
    }
}

void AbstractItem::focusInEvent(QFocusEvent *)
{
    m_currentColor = m_box->style().focusColor();
    update();
}

void AbstractItem::focusOutEvent(QFocusEvent *)
{
    m_currentColor = m_box->style().blurColor();
    update();
}
