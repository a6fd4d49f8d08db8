// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "navigation/abstractitem.h"

// A control of a window under the overlay, found on the accessibility bus; the
// box belongs to the layer that shows the controls. It is drawn in the default
// style with the control's name as a small label, and its focus is a ring of
// black and white that shows on any background.
class ControlItem : public AbstractItem
{
public:
    explicit ControlItem(Box *box, QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;
};
