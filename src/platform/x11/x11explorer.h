// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/icommunicationgraphicalserver.h"

#include <QHash>
#include <QString>

#include <memory>

struct _XDisplay;

// Desktop input injection on X11: the keyboard focus through the core protocol,
// button and key events through the XTest extension, on a connection of its own to
// the display the program runs on. When the program does not run on X11 (another
// Qt platform, no $DISPLAY, no XTest), every call logs why and returns false.
class X11Explorer : public ICommunicationGraphicalServer
{
public:
    X11Explorer();
    ~X11Explorer() override;

    X11Explorer(const X11Explorer &) = delete;
    X11Explorer &operator=(const X11Explorer &) = delete;

    // Whether a display with XTest is connected; otherwise unavailableReason() tells why.
    bool isAvailable() const { return m_display != nullptr; }
    const QString &unavailableReason() const { return m_unavailableReason; }

    bool saveFocus(WindowRef &window) override;
    bool restoreFocus(const WindowRef &expected, const WindowRef &target) override;
    bool click(int type) override;
    bool pressKey(int code) override;
    bool typeCharacter(char32_t character) override;
    bool pressCombination(const QStringList &keyNames) override;
    bool restoreKeyboardMap() override;
    bool movePointer(const QPoint &position) override;
    bool pressButton(int type, bool down) override;
    bool wheel(WheelDirection direction, int clicks) override;
    bool sync() override;
    WindowState windowOnScreen(WId window) override;
    WindowState windowViewable(WId window) override;
    bool clickSettled() override;
    QList<DesktopWindow> desktopWindows() override;

    // Windows listed at most.
    static constexpr int kMaxWindows = 1024;

private:
    struct DisplayCloser
    {
        void operator()(_XDisplay *display) const;
    };

    bool ready(const char *operation) const;
    bool sendButton(unsigned int button, bool down);
    unsigned int keycodeFor(unsigned long keysym);
    unsigned int bindSpareKeycode(unsigned long keysym);
    // The key and whether Shift is needed for a keysym, a spare key bound to it
    // until restoreKeyboardMap() when the map lacks it; 0 when none is left.
    unsigned int typingKeycodeFor(unsigned long keysym, bool *shift);
    bool sendKey(unsigned int keycode, bool down);
    // 1 viewable, 0 off the screen, -1 no such window.
    int onScreen(unsigned long window);
    unsigned long topLevelOf(unsigned long window);

    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
    QString m_unavailableReason;
    // Keysyms missing from the keyboard map, bound by us to spare keycodes; the
    // bindings are removed again when the explorer goes.
    QHash<unsigned long, unsigned int> m_boundKeycodes;
    // Spare keycodes bound for typing, emptied again by restoreKeyboardMap().
    QHash<unsigned long, unsigned int> m_typingKeycodes;
    // A click was injected and no key since.
    bool m_clickPending = false;
    // The pending click has left the window manager's grab.
    bool m_clickDelivered = false;
};
