// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/elapsedclock.h"
#include "eyetrack/eyetracktypes.h"

#include <QObject>

class KeySender;

namespace eyetrack {

// The key bridge: turns looks and blinks into arrow and Enter presses injected
// into the desktop, with one clock for the minimum gap after any injected key
// (700 ms before an arrow, 500 ms before Enter). Events that come too early are
// dropped, not delayed.
class EyeKeyBridge : public QObject
{
    Q_OBJECT

public:
    // keys sends the keys; clock is the time source (the system's by default).
    explicit EyeKeyBridge(KeySender &keys, ElapsedClock::TimeSource clock = ElapsedClock::TimeSource());

    // Qt key code of the last gaze event (Qt::Key_No after a neutral gaze).
    int key() const { return m_key; }

    // Windows virtual-key code of a Qt key: Enter 0x0D, arrows 0x25 to 0x28, any
    // other code its low byte.
    static int virtualKey(int qtKey);

public Q_SLOTS:
    // A look to one side presses its arrow; the neutral gaze presses nothing.
    void look(eyetrack::Direction direction);
    // A blink presses Enter: again every blink window while the eyes stay
    // closed, or, without repetition, once until opened() says they opened.
    void blink();
    void opened();

public:
    void setRepeatValidate(bool repeat) { m_repeatValidate = repeat; }
    bool repeatsValidate() const { return m_repeatValidate; }

private:
    // True when the key was sent.
    bool keyEvent(int qtKey, qint64 gapMs);
    void sendKey(int qtKey);

    KeySender &m_keys;
    int m_key;
    ElapsedClock m_keyTimer;
    bool m_repeatValidate = true;
    // The eyes are closed and this closure has validated already.
    bool m_closureValidated = false;
};

} // namespace eyetrack
