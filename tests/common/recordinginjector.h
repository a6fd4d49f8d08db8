// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/platform.h"

#include <QList>
#include <QPoint>
#include <QStringList>

namespace vektest {

// Keys typed into a list instead of the desktop.
class RecordingKeys : public KeySender
{
public:
    bool pressKey(int code) override
    {
        keys << code;
        return true;
    }

    QList<int> keys;
};

// A desktop whose input types into a list; every window is on the screen and
// viewable, every click settled. Pointer moves, buttons, the wheel and text are
// refused, as a platform without them would; a test overrides what it follows.
class RecordingInjector : public Platform, public DesktopInput, public WindowSystem
{
public:
    DesktopInput &input() override { return *this; }
    WindowSystem &windows() override { return *this; }
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return QString(); }

    bool pressKey(int code) override
    {
        keys << code;
        return true;
    }
    bool movePointer(const QPoint &) override { return false; }
    bool click(int) override { return true; }
    bool clickSettled() override { return true; }
    bool pressButton(int, bool) override { return false; }
    bool wheel(WheelDirection, int) override { return false; }
    bool typeCharacter(char32_t) override { return false; }
    bool pressCombination(const QStringList &) override { return false; }
    bool restoreKeyboardMap() override { return true; }

    bool saveFocus(WindowRef &) override { return true; }
    bool restoreFocus(const WindowRef &, const WindowRef &) override { return true; }
    bool sync() override { return true; }
    WindowState windowOnScreen(WId) override { return WindowState::Shown; }
    WindowState windowViewable(WId) override { return WindowState::Shown; }
    QList<DesktopWindow> desktopWindows() override { return {}; }

    QList<int> keys;
};

// A desktop that writes down what it is asked, in order ("move 49,99",
// "click 1", "key 65", "windowOnScreen", "restoreFocus"); a window hidden is off
// the screen at once, every window is viewable, every click settled.
class RecordingPlatform : public RecordingInjector
{
public:
    bool pressKey(int code) override
    {
        calls << QStringLiteral("key %1").arg(code);
        return RecordingInjector::pressKey(code);
    }
    bool movePointer(const QPoint &position) override
    {
        pointer = position;
        calls << QStringLiteral("move %1,%2").arg(position.x()).arg(position.y());
        return true;
    }
    bool click(int type) override
    {
        calls << QStringLiteral("click %1").arg(type);
        return true;
    }
    bool saveFocus(WindowRef &window) override
    {
        calls << QStringLiteral("saveFocus");
        window.windowHandle = focus;
        return true;
    }
    bool restoreFocus(const WindowRef &, const WindowRef &target) override
    {
        calls << QStringLiteral("restoreFocus");
        focus = target.windowHandle;
        return true;
    }
    bool sync() override
    {
        calls << QStringLiteral("sync");
        return true;
    }
    WindowState windowOnScreen(WId) override
    {
        calls << QStringLiteral("windowOnScreen");
        return WindowState::Hidden;
    }

    // The calls that start with prefix ("click", "key", ...), in order.
    QStringList callsOf(const QString &prefix) const
    {
        QStringList matching;
        for (const QString &call : calls)
            if (call.startsWith(prefix))
                matching << call;
        return matching;
    }

    QStringList calls;
    QPoint pointer;
    WId focus = 0;
};

} // namespace vektest
