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
};
