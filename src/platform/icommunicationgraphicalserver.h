#pragma once

#include "configuration/programcontext.h"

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

    virtual ~ICommunicationGraphicalServer();

    // Stores the window that has the keyboard focus into context.windowHandle.
    virtual bool saveFocus(ProgramContext &context) = 0;
    // Gives the keyboard focus to target.windowHandle; true when the window that had
    // it before was expected.windowHandle.
    virtual bool restoreFocus(const ProgramContext &expected, const ProgramContext &target) = 0;
    // A click of the given type at the pointer's current position.
    virtual bool click(int type) = 0;
    // A press and a release of the key whose Windows virtual-key code is the low
    // byte of code (the same codes on every platform, so menu files behave alike).
    virtual bool pressKey(int code) = 0;
    // Waits until the window system has carried out every request sent so far
    // (for example that a hidden window is really gone from the screen).
    virtual bool sync() = 0;
    // Waits, at most timeoutMs, until the window (a native handle, for example the
    // overlay just hidden) and any frame around it are off the screen, so that a
    // click at its place reaches what is underneath. True when it is gone.
    virtual bool waitUntilHidden(WId window, int timeoutMs) = 0;

    // The implementation of the platform this program was built for.
    static std::unique_ptr<ICommunicationGraphicalServer> create();
};
