// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/eyeevents.h"

namespace eyetrack {

// Filters plain integers before they become signals, so the cast to Direction only sees listed
// values, and a blink state other than BLINK_DOUBLE ends here silently.
EyeEvents::EyeEvents(QObject *parent)
    : QObject(parent)
{
}

void EyeEvents::emitLook(int direction)
{
    switch (direction) {
    case TOP:
    case RIGHT:
    case BOTTOM:
    case LEFT:
    case UNKNOWN:
        Q_EMIT looked(static_cast<Direction>(direction));
        break;
    default:
        break;
    }
}

void EyeEvents::emitOpen()
{
    Q_EMIT opened();
}

void EyeEvents::emitBlink(int state)
{
    if (state == BLINK_DOUBLE)
        Q_EMIT blinked();
}

} // namespace eyetrack
