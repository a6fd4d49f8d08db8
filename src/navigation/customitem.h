// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "navigation/abstractitem.h"

// A custom box of a program; the box belongs to the configuration.
class CustomItem : public AbstractItem
{
public:
    explicit CustomItem(Box *box, QGraphicsItem *parent = nullptr);
};
