// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class AbstractScene;

// Moves the focus of a scene in the four directions. Everything is read from the
// scene at each call; nothing moves in a scene without a focused item.
class FocusNavigator
{
public:
    struct Step
    {
        bool moved = false;
        bool wrapped = false;
        // The step went to another row: back to an item lying strictly to the
        // right, forward to one strictly to the left, or it wrapped.
        bool leftRow = false;
    };

    // Previous item in list order; from the first, the last.
    static Step stepBack(AbstractScene &scene);
    // Next item in list order; from the last, the first.
    static Step stepForward(AbstractScene &scene);
    // Nearest earlier item in the column (no wrap); otherwise a step back.
    static bool searchUp(AbstractScene &scene);
    // Next item in the column, wrapping to the top; otherwise a step forward.
    static bool searchDown(AbstractScene &scene);
};
