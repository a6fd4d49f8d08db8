// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Windows virtual-key codes (the codes menu files use for keys) and the X11 keysyms
// of the keys they name. Letters map to their unshifted keysym, so that the key
// types whatever the keyboard state gives, as on Windows.
class VirtualKeyMap
{
public:
    // The keysym of the key whose virtual-key code is the low byte of code, or 0
    // (NoSymbol) when that code names no key (mouse buttons, unassigned codes).
    static unsigned long keysym(int code);
    // The keysym's X11 name ("Return", "KP_1", "a"), empty for 0; for logs and tests.
    static QString keysymName(unsigned long keysym);
};
