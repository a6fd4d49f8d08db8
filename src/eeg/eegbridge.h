// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class KeySender;
class VrpnButtonRemote;

// The EEG button bridge: the VRPN button device of the BCI server, whose presses
// become the five navigation keys typed through a key sender. Woken by its
// sockets only, never polled.
class EegBridge : public QObject
{
    Q_OBJECT

public:
    // Connects to "openvibe-vrpn_button@<host>" at once and keeps trying while
    // the server is away. The key sender must outlive the bridge.
    EegBridge(const QString &host, KeySender &keys, QObject *parent = nullptr);
    ~EegBridge() override;

    VrpnButtonRemote *remote() const { return m_remote; }

private:
    // Decodes what has arrived; the change handler types the keys.
    void readDevice();

    KeySender &m_keys;
    VrpnButtonRemote *m_remote;
};
