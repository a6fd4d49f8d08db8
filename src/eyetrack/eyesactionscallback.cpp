#include "eyetrack/eyesactionscallback.h"

namespace eyetrack {

eyes_actions_callback::eyes_actions_callback(QObject *parent)
    : QObject(parent)
{
}

void eyes_actions_callback::emit_look(int direction)
{
    switch (direction) {
    case TOP:
        Q_EMIT Sig_LookTop();
        break;
    case RIGHT:
        Q_EMIT Sig_LookRight();
        break;
    case BOTTOM:
        Q_EMIT Sig_LookBottom();
        break;
    case LEFT:
        Q_EMIT Sig_LookLeft();
        break;
    case UNKNOWN:
        Q_EMIT Sig_LookUnknown();
        break;
    default:
        break;
    }
}

void eyes_actions_callback::emit_blink(int state)
{
    switch (state) {
    case BLINK_LEFT:
        Q_EMIT Sig_BlinkLeft();
        break;
    case BLINK_RIGHT:
        Q_EMIT Sig_BlinkRight();
        break;
    case BLINK_DOUBLE:
        Q_EMIT Sig_BlinkDouble();
        break;
    default:
        break;
    }
}

} // namespace eyetrack
