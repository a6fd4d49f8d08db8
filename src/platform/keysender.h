// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a bridge from outside input (the EEG button device, the gaze) needs of
// the desktop: one key pressed and released. Keys are named by their Windows
// virtual-key codes, the same on every platform, so that menu files and bridges
// behave alike everywhere.
class KeySender
{
public:
    // Defined here: the eye-tracking module uses this interface without linking
    // the program, so its type information must come with the header.
    virtual ~KeySender() = default;

    // A press and a release of the key whose virtual-key code is the low byte of
    // code. True when the key was sent (or, for a sender that holds keys back
    // during an action, taken to be sent); false after a log line saying why not.
    virtual bool pressKey(int code) = 0;
};
