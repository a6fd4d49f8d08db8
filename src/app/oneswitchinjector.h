// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/icommunicationgraphicalserver.h"

#include <QObject>

#include <functional>

// The keys of the EEG bridge on their way to the injector: while the scan runs
// by itself (one switch), every button is a validation, whatever number the
// interface gives its one class; otherwise the keys pass unchanged.
class OneSwitchInjector : public QObject, public ICommunicationGraphicalServer
{
public:
    // The injector must outlive this object; oneSwitch is asked at each key.
    OneSwitchInjector(
        ICommunicationGraphicalServer *injector, std::function<bool()> oneSwitch, QObject *parent = nullptr);

    bool saveFocus(WindowRef &window) override { return m_injector->saveFocus(window); }
    bool restoreFocus(const WindowRef &expected, const WindowRef &target) override
    {
        return m_injector->restoreFocus(expected, target);
    }
    bool click(int type) override { return m_injector->click(type); }
    bool pressKey(int code) override;
    bool sync() override { return m_injector->sync(); }
    WindowState windowOnScreen(WId window) override { return m_injector->windowOnScreen(window); }
    WindowState windowViewable(WId window) override { return m_injector->windowViewable(window); }
    bool clickSettled() override { return m_injector->clickSettled(); }
    QList<DesktopWindow> desktopWindows() override { return m_injector->desktopWindows(); }

private:
    ICommunicationGraphicalServer *m_injector;
    std::function<bool()> m_oneSwitch;
};
