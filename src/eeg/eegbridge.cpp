// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/eegbridge.h"

#include "eeg/vrpnbuttonhandler.h"
#include "eeg/vrpnbuttonremote.h"

EegBridge::EegBridge(const QString &host, KeySender &keys, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
    , m_remote(new VrpnButtonRemote(QStringLiteral("openvibe-vrpn_button@") + host, this))
{
    m_remote->registerChangeHandler(&m_keys, onVrpnButton);
    connect(m_remote, &VrpnButtonRemote::readyRead, this, &EegBridge::readDevice);
}

EegBridge::~EegBridge()
{
    // No button change may reach the key sender once the bridge is going.
    m_remote->unregisterChangeHandler(&m_keys, onVrpnButton);
    delete m_remote;
    m_remote = nullptr;
}

void EegBridge::readDevice()
{
    if (m_remote)
        m_remote->mainloop();
}
