// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/platform.h"

// The Windows desktop through the USER32 input functions. It keeps no state:
// the saved window lives in the context given to saveFocus.
class Win32Platform final : public Platform, public DesktopInput, public WindowSystem
{
public:
    DesktopInput &input() override { return *this; }
    WindowSystem &windows() override { return *this; }
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return QString(); }

    bool saveFocus(WindowRef &window) override;
    bool restoreFocus(const WindowRef &expected, const WindowRef &target) override;
    bool click(int type) override;
    bool pressKey(int code) override;
    bool movePointer(const QPoint &position) override;
    bool sync() override;
    WindowState windowOnScreen(WId window) override;
    WindowState windowViewable(WId window) override;
    bool clickSettled() override;
    QList<DesktopWindow> desktopWindows() override { return {}; }
    bool restoreKeyboardMap() override { return true; }
    // Not available here yet: each logs so and returns false.
    bool typeCharacter(char32_t character) override;
    bool pressCombination(const QStringList &keyNames) override;
    bool pressButton(int type, bool down) override;
    bool wheel(WheelDirection direction, int clicks) override;
};
