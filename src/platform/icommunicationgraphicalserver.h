// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/windowref.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <memory>

// Desktop input injection. One implementation per platform, chosen at build time
// (X11 + XTest on Linux, USER32 on Windows); the rest of the program sees only
// this interface. Every operation returns false, after a log line naming the call
// that failed, when the platform refuses it.
class ICommunicationGraphicalServer
{
public:
    // Click types.
    enum ClickType { LeftClick = 1, MiddleClick = 2, RightClick = 3, DoubleLeftClick = 4 };

    // Defined here: the eye-tracking module uses this interface without linking
    // the program, so its type information must come with the header.
    virtual ~ICommunicationGraphicalServer() = default;

    // Stores the window that has the keyboard focus into window.windowHandle.
    virtual bool saveFocus(WindowRef &window) = 0;
    // Gives the keyboard focus to target.windowHandle; true when the window that had
    // it before was expected.windowHandle.
    virtual bool restoreFocus(const WindowRef &expected, const WindowRef &target) = 0;
    // A click of the given type at the pointer's current position.
    virtual bool click(int type) = 0;
    // A press and a release of the key whose Windows virtual-key code is the low
    // byte of code (the same codes on every platform, so menu files behave alike).
    virtual bool pressKey(int code) = 0;
    // The operations below return false where a platform does not have them
    // (its implementation logs that they are not available there yet).

    // Types one character of any text into the window that has the keyboard
    // focus, with Shift when the keyboard map has it there. A character the map
    // lacks goes through a spare key bound to it until restoreKeyboardMap(): the
    // receiving program reads the map when it handles the key, which may be
    // after the press, so the caller restores it later, after a pause. False,
    // with a log line that does not tell the character, when it cannot be typed.
    virtual bool typeCharacter(char32_t) { return false; }
    // Presses the keys named (see isKeyName) in order and releases them in
    // reverse order: {"ctrl", "c"}, {"alt", "Tab"}, {"BackSpace"}.
    virtual bool pressCombination(const QStringList &) { return false; }
    // Gives the keys bound by typeCharacter() and pressCombination() their
    // empty map back; true when there was nothing to restore or it is done.
    virtual bool restoreKeyboardMap() { return true; }
    // A key name of pressCombination(): an X keysym name ("a", "Home",
    // "BackSpace", "eacute") or a modifier (ctrl, alt, shift, super).
    static bool isKeyName(const QString &name);

    // Pointer input at a position of the virtual desktop, for drags and wheels.
    virtual bool movePointer(const QPoint &) { return false; }
    // Presses (down) or releases a button (LeftClick, MiddleClick, RightClick).
    virtual bool pressButton(int, bool) { return false; }
    enum class WheelDirection { Up, Down, Left, Right };
    // Wheel clicks at the pointer's position.
    virtual bool wheel(WheelDirection, int) { return false; }

    // Waits until the window system has carried out every request sent so far
    // (for example that a hidden window has really been unmapped). A round trip,
    // not a wait on anything else.
    virtual bool sync() = 0;

    // What the window system says of a window now; none of these queries waits.
    enum class WindowState { Unknown = -1, Hidden = 0, Shown = 1 };
    // Whether the window (a native handle, for example the overlay just hidden)
    // or any frame around it is still on the screen: a click at its place would
    // reach it instead of what is underneath. Unknown when there is no such
    // window or no window system to ask (logged).
    virtual WindowState windowOnScreen(WId window) = 0;
    // Whether the window itself is viewable, so that it can take the focus.
    virtual WindowState windowViewable(WId window) = 0;
    // After a click: whether the click has been delivered (the pointer is free
    // again) and the window under the pointer has the keyboard focus, so that keys
    // pressed now reach the clicked window. True when no click is pending, when
    // nothing can take the focus there, or when there is no window system.
    virtual bool clickSettled() = 0;

    // A window of the desktop as the window manager manages it: its program's
    // process (0 when the window does not say) and where it is on the screen.
    struct DesktopWindow
    {
        WId window = 0;
        qint64 pid = 0;
        QRect geometry;
    };
    // The windows on the screen from the top of the stacking order down, the
    // docks, panels and the desktop left out; none when the window system does
    // not tell (logged).
    virtual QList<DesktopWindow> desktopWindows() { return {}; }

    // The implementation of the platform this program was built for.
    static std::unique_ptr<ICommunicationGraphicalServer> create();
};
