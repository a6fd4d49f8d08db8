// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/keysender.h"

#include <QObject>

#include <functional>

// The keys of the EEG bridge on their way to the injector: while the scan runs
// by itself (one switch), every button is a validation, whatever number the
// interface gives its one class; otherwise the keys pass unchanged.
class OneSwitchInjector : public QObject, public KeySender
{
public:
    // The injector must outlive this object; oneSwitch is asked at each key.
    OneSwitchInjector(KeySender &injector, std::function<bool()> oneSwitch, QObject *parent = nullptr);

    bool pressKey(int code) override;

private:
    KeySender &m_injector;
    std::function<bool()> m_oneSwitch;
};
