// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/vrpnbuttonhandler.h"

#include "eeg/logging.h"
#include "eeg/vrpnbuttonremote.h"
#include "platform/keysender.h"

// Turns a button report into a key press: onVrpnButton() recovers the KeySender from its untyped
// pointer and hands the report to injectVrpnButton(), which looks up the key and types it.
int vrpnButtonKey(qint32 button)
{
    switch (button) {
    case 0:
        return 0x27; // right arrow
    case 1:
        return 0x28; // down arrow
    case 2:
        return 0x0D; // Return
    case 3:
        return 0x26; // up arrow
    case 4:
        return 0x25; // left arrow
    default:
        return 0;
    }
}

bool injectVrpnButton(KeySender &keys, qint32 button, qint32 state)
{
    const int key = vrpnButtonKey(button);
    qCDebug(lcEeg) << button;
    // Checked before the state, so even the release of an unknown button, say 7, gives the
    // warning.
    if (key == 0) {
        qCWarning(lcEeg, "%s", kInvalidKeyMessage);
        return false;
    }
    if (state != 1)
        return false;
    return keys.pressKey(key);
}

void onVrpnButton(void *userData, const VrpnTime &, qint32 button, qint32 state)
{
    injectVrpnButton(*static_cast<KeySender *>(userData), button, state);
}
