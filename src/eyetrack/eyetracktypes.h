// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace eyetrack {

// Gaze of one frame or one window. The numbers are part of the template file
// names and of the arrow widgets, so they must not change.
enum Direction { TOP = 1, RIGHT = 2, BOTTOM = 3, LEFT = 4, UNKNOWN = 5 };

// State of one frame's two eye images.
enum EyesBlink {
    BLINK_LEFT = 1, // left-eye image missing, right-eye image present
    BLINK_RIGHT = 2, // right missing, left present
    BLINK_DOUBLE = 3, // both missing
    BLINK_NONE = 4 // both present
};

} // namespace eyetrack
