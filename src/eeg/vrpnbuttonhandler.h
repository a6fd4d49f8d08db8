// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

class KeySender;
struct VrpnTime;

// Windows virtual-key code that EEG button number button stands for (0 right,
// 1 down, 2 Return, 3 up, 4 left), or 0 for any other number.
int vrpnButtonKey(qint32 button);

// The warning a button number without a key gives; scripts that drive the
// bridge look for it.
inline constexpr char kInvalidKeyMessage[] = "Invalid key value!";

// One button change report: the button number as a debug line of "vek.eeg",
// kInvalidKeyMessage as its warning for a number without a key, and for a press
// (state 1) one key typed through keys. True when a key was typed.
bool injectVrpnButton(KeySender &keys, qint32 button, qint32 state);

// Change handler of the EEG button remote; userData is the KeySender that types
// the keys (the controller's, which holds them while an action is in progress).
void onVrpnButton(void *userData, const VrpnTime &time, qint32 button, qint32 state);
