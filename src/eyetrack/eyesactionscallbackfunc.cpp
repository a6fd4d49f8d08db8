/*
 * Turns looks and double blinks into key presses through explorer. The slots pass a Qt key and a
 * minimum gap to keyEvent, which rations them with one timer shared by all keys; send_key then
 * maps the key to its virtual code. Left and right blinks do nothing.
 */
#include "eyetrack/eyesactionscallbackfunc.h"

#include "eyetrack/logging.h"
#include "platform/icommunicationgraphicalserver.h"

namespace eyetrack {

eyes_actions_callback_func::eyes_actions_callback_func(
    ICommunicationGraphicalServer *explorer, ElapsedClock::TimeSource clock)
    : QObject(nullptr)
    , explorer(explorer)
    , m_key(Qt::Key_No)
    , keyTimer(std::move(clock))
{
    keyTimer.start();
}

int eyes_actions_callback_func::virtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    default:
        return qtKey & 0xFF;
    }
}

void eyes_actions_callback_func::keyEvent(int qtKey, qint64 gapMs)
{
    m_key = qtKey;
    // The gap runs from the last key let through, whichever it was: 600 ms after an arrow, a
    // double blink passes (over 500) but another look is dropped (not over 700).
    if (keyTimer.elapsed() > gapMs) {
        send_key(m_key);
        keyTimer.restart();
    }
}

void eyes_actions_callback_func::send_key(int qtKey)
{
    if (!explorer) {
        eyetrack::logWarning(QStringLiteral("No desktop input: gaze key dropped"));
        return;
    }
    explorer->pressKey(virtualKey(qtKey));
}

void eyes_actions_callback_func::Slt_LookLeft()
{
    keyEvent(Qt::Key_Left, 700);
}

void eyes_actions_callback_func::Slt_LookRight()
{
    keyEvent(Qt::Key_Right, 700);
}

void eyes_actions_callback_func::Slt_LookTop()
{
    keyEvent(Qt::Key_Up, 700);
}

void eyes_actions_callback_func::Slt_LookBottom()
{
    keyEvent(Qt::Key_Down, 700);
}

void eyes_actions_callback_func::Slt_LookUnknown()
{
    // The timer keeps running, so an unknown look does not shorten the next gap.
    m_key = Qt::Key_No;
}

void eyes_actions_callback_func::Slt_BlinkLeft()
{
}

void eyes_actions_callback_func::Slt_BlinkRight()
{
}

void eyes_actions_callback_func::Slt_BlinkDouble()
{
    keyEvent(Qt::Key_Enter, 500);
}

} // namespace eyetrack
