// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/icommunicationgraphicalserver.h"

// Desktop input injection on Windows through the USER32 input functions. It keeps
// no state: the saved window lives in the context given to saveFocus.
class Win32Explorer : public ICommunicationGraphicalServer
{
public:
    bool saveFocus(WindowRef &window) override;
    bool restoreFocus(const WindowRef &expected, const WindowRef &target) override;
    bool click(int type) override;
    bool pressKey(int code) override;
    bool sync() override;
    WindowState windowOnScreen(WId window) override;
    WindowState windowViewable(WId window) override;
    bool clickSettled() override;
    // Not available here yet: each logs so and returns false.
    bool typeCharacter(char32_t character) override;
    bool pressCombination(const QStringList &keyNames) override;
    bool movePointer(const QPoint &position) override;
    bool pressButton(int type, bool down) override;
    bool wheel(WheelDirection direction, int clicks) override;
};
