// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/icommunicationgraphicalserver.h"

#include <QList>

namespace vektest {

// An injector that types into a list instead of the desktop; every window is on
// the screen and viewable, every click settled.
class RecordingInjector : public ICommunicationGraphicalServer
{
public:
    bool saveFocus(WindowRef &) override { return true; }
    bool restoreFocus(const WindowRef &, const WindowRef &) override { return true; }
    bool click(int) override { return true; }
    bool pressKey(int code) override
    {
        keys << code;
        return true;
    }
    bool sync() override { return true; }
    WindowState windowOnScreen(WId) override { return WindowState::Shown; }
    WindowState windowViewable(WId) override { return WindowState::Shown; }
    bool clickSettled() override { return true; }

    QList<int> keys;
};

} // namespace vektest
