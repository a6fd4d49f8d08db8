// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "navigation/abstractitem.h"

// An entry of a menu; the box belongs to the configuration.
class MenuItem : public AbstractItem
{
public:
    explicit MenuItem(Box *box, QGraphicsItem *parent = nullptr);
};
