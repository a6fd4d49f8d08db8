// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/eyekeybridge.h"

#include "eyetrack/logging.h"
#include "platform/keysender.h"

namespace eyetrack {

// Maps gaze directions and blinks to key codes and passes them through one shared timer, which
// restarts only when a key is really sent. Dropped events therefore do not lengthen the wait. The
// timer starts here, so events right after construction are held back by the same gaps.
EyeKeyBridge::EyeKeyBridge(KeySender &keys, ElapsedClock::TimeSource clock)
    : QObject(nullptr)
    , m_keys(keys)
    , m_key(Qt::Key_No)
    , m_keyTimer(std::move(clock))
{
    m_keyTimer.start();
}

int EyeKeyBridge::virtualKey(int qtKey)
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

bool EyeKeyBridge::keyEvent(int qtKey, qint64 gapMs)
{
    // Recorded before the gap test, so key() reports the last gaze or blink even when its press
    // was dropped.
    m_key = qtKey;
    // The comparison is strict: after a key at 0 ms, an arrow at 700 ms is dropped and one at 701
    // ms is sent.
    if (m_keyTimer.elapsed() > gapMs) {
        sendKey(m_key);
        m_keyTimer.restart();
        return true;
    }
    return false;
}

void EyeKeyBridge::sendKey(int qtKey)
{
    m_keys.pressKey(virtualKey(qtKey));
}

void EyeKeyBridge::look(Direction direction)
{
    switch (direction) {
    case LEFT:
        keyEvent(Qt::Key_Left, 700);
        break;
    case RIGHT:
        keyEvent(Qt::Key_Right, 700);
        break;
    case TOP:
        keyEvent(Qt::Key_Up, 700);
        break;
    case BOTTOM:
        keyEvent(Qt::Key_Down, 700);
        break;
    case UNKNOWN:
        m_key = Qt::Key_No;
        break;
    }
}

void EyeKeyBridge::blink()
{
    if (!m_repeatValidate && m_closureValidated)
        return; // the same closure: one validation only
    // A blink dropped for the gap does not count: the closure may still validate.
    if (keyEvent(Qt::Key_Enter, 500))
        m_closureValidated = true;
}

void EyeKeyBridge::opened()
{
    m_closureValidated = false;
}

} // namespace eyetrack
