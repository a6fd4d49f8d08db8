// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windows/win32platform.h"

#include "platform/logging.h"

#include <QPoint>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

void mouseEvent(DWORD flags)
{
    mouse_event(flags, 0, 0, 0, 0);
}

BYTE scanCode(int code)
{
    return static_cast<BYTE>(VkKeyScanA(static_cast<CHAR>(code)) & 0xFF);
}

bool notAvailable(const char *operation)
{
    qCWarning(lcPlatform).noquote()
        << QStringLiteral("%1 is not available on Windows yet").arg(QLatin1String(operation));
    return false;
}

} // namespace

bool Win32Platform::saveFocus(WindowRef &window)
{
    window.windowHandle = reinterpret_cast<WId>(GetFocus());
    return true;
}

bool Win32Platform::restoreFocus(const WindowRef &expected, const WindowRef &target)
{
    const HWND previous = SetFocus(reinterpret_cast<HWND>(target.windowHandle));
    return previous == reinterpret_cast<HWND>(expected.windowHandle);
}

bool Win32Platform::click(int type)
{
    switch (type) {
    case LeftClick:
        mouseEvent(MOUSEEVENTF_LEFTDOWN);
        mouseEvent(MOUSEEVENTF_LEFTUP);
        break;
    case MiddleClick:
        mouseEvent(MOUSEEVENTF_MIDDLEDOWN);
        mouseEvent(MOUSEEVENTF_MIDDLEUP);
        break;
    case RightClick:
        mouseEvent(MOUSEEVENTF_RIGHTDOWN);
        mouseEvent(MOUSEEVENTF_RIGHTUP);
        break;
    case DoubleLeftClick:
        mouseEvent(MOUSEEVENTF_LEFTDOWN);
        mouseEvent(MOUSEEVENTF_LEFTUP);
        mouseEvent(MOUSEEVENTF_LEFTDOWN);
        mouseEvent(MOUSEEVENTF_LEFTUP);
        break;
    default:
        break;
    }
    return true;
}

bool Win32Platform::pressKey(int code)
{
    const BYTE virtualKey = static_cast<BYTE>(code & 0xFF);
    keybd_event(virtualKey, scanCode(code), KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(virtualKey, scanCode(code), KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    return true;
}

bool Win32Platform::sync()
{
    // Hiding and showing a window are synchronous on Windows.
    return true;
}

WindowSystem::WindowState Win32Platform::windowOnScreen(WId window)
{
    const HWND handle = reinterpret_cast<HWND>(window);
    if (!IsWindow(handle))
        return WindowState::Unknown;
    return IsWindowVisible(handle) ? WindowState::Shown : WindowState::Hidden;
}

WindowSystem::WindowState Win32Platform::windowViewable(WId window)
{
    // No frame of another process around our windows: the same answer.
    return windowOnScreen(window);
}

bool Win32Platform::clickSettled()
{
    // SendInput's events are queued in order with the keys that follow.
    return true;
}

std::unique_ptr<Platform> Platform::create()
{
    return std::make_unique<Win32Platform>();
}

bool DesktopInput::isKeyName(const QString &name)
{
    // No key table here yet: pressCombination() says so when it is used.
    return !name.isEmpty();
}

bool Win32Platform::typeCharacter(char32_t)
{
    return notAvailable("Typing text");
}

bool Win32Platform::pressCombination(const QStringList &)
{
    return notAvailable("Pressing a key combination");
}

bool Win32Platform::movePointer(const QPoint &position)
{
    return SetCursorPos(position.x(), position.y()) != 0;
}

bool Win32Platform::pressButton(int, bool)
{
    return notAvailable("Pressing a button");
}

bool Win32Platform::wheel(WheelDirection, int)
{
    return notAvailable("Scrolling");
}
