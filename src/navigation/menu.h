// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "navigation/abstractscene.h"

// The entries of one menu of the configuration, named by its menu id.
class Menu : public AbstractScene
{
public:
    explicit Menu(const QString &menuId);

    QRect region() const override;
    BoxAction *handleKey(int key) override;
};
