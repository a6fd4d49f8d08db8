// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "navigation/abstractitem.h"

// A grid cell. The item owns its box, made for it alone, and deletes it with itself.
class DefaultItem : public AbstractItem
{
public:
    explicit DefaultItem(Box *box, QGraphicsItem *parent = nullptr);
    ~DefaultItem() override;
};
