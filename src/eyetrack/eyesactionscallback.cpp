// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/eyesactionscallback.h"

namespace eyetrack {

eyes_actions_callback::eyes_actions_callback(QObject *parent)
    : QObject(parent)
{
}

void eyes_actions_callback::emit_look(int direction)
{
    // The labels are the values 1 to 5, so the cast only ever yields a named Direction; 0 or 6,
    // for example, falls to default and emits nothing.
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

void eyes_actions_callback::emit_open()
{
    Q_EMIT opened();
}

void eyes_actions_callback::emit_blink(int state)
{
    if (state == BLINK_DOUBLE)
        Q_EMIT blinked();
}

} // namespace eyetrack
