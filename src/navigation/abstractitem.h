// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QGraphicsRectItem>
#include <QString>

class Box;
class BoxAction;

// One focusable box on the overlay. It draws its Box with the box's style and
// shows the focus by its fill colour.
class AbstractItem : public QGraphicsRectItem
{
public:
    explicit AbstractItem(Box *box, QGraphicsItem *parent = nullptr);
    ~AbstractItem() override;

    Box *box() const { return m_box; }
    BoxAction *action() const;
    const QString &currentColor() const { return m_currentColor; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_currentColor;
    Box *m_box;
};
