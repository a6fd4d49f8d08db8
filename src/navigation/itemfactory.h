// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class AbstractItem;
class Box;

// The item that shows a box, by the box's type: a grid cell (which then owns
// its box), a custom box, a menu entry or a control of a window; null, with a
// Warning, for any other type.
AbstractItem *createItem(Box *box);
