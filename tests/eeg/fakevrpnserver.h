// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

// A VRPN server for the tests, written from the wire format alone (it shares no
// code with the client). Like the servers users run, it opens a UDP socket for
// connection requests and a TCP listener for direct connections on one port, the
// TCP one without address reuse; when either cannot be bound it serves nobody for
// the rest of its life and says so once on standard error. It sends its cookie
// and descriptions, reads what the client sends (cookie, descriptions, pings) and
// sends button changes on demand.
class FakeVrpnServer : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        qint32 length, seconds, microseconds, sender, type;
        QByteArray payload;
    };

    // The server's own ids (deliberately not 0, 1, 2... in the client's order).
    static constexpr qint32 OtherSender = 0;
    static constexpr qint32 DeviceSender = 3;
    static constexpr qint32 StatesType = 1;
    static constexpr qint32 PongType = 2;
    static constexpr qint32 ChangeType = 5;

    explicit FakeVrpnServer(QObject *parent = nullptr);
    ~FakeVrpnServer() override;

    // What is served; set before start(). Both sockets are bound in every case.
    bool acceptDirect = true; // false: the TCP port is bound but not listening (older servers)
    bool answerRequests = true; // false: UDP requests never get a call-back (filtered on the way)
    QByteArray cookie = goodCookie("38");
    bool sendDescriptionsOnConnect = true;
    bool answerPings = true;
    // The device's name on this server.
    QByteArray deviceName = "openvibe-vrpn_button";
    // Source address of call-backs after a UDP request (a stranger when not the
    // address the client asked).
    QHostAddress callbackFrom = QHostAddress::LocalHost;

    // port 0: any free port (the same number for TCP and UDP). False when a socket
    // could not be bound: the server is then broken for good and serves nobody.
    bool start(quint16 port = 0);
    // Closes the sockets and every connection, as the system does for a server
    // process that ends.
    void stop();
    quint16 port() const { return m_port; }
    bool isBroken() const { return m_broken; }

    static QByteArray goodCookie(const QByteArray &minor);
    static QByteArray encode(
        qint32 seconds, qint32 microseconds, qint32 sender, qint32 type, const QByteArray &payload);
    static QByteArray describe(qint32 kind, qint32 id, const QByteArray &name);
    static QByteArray change(qint32 button, qint32 state, qint32 seconds = 1000, qint32 microseconds = 0);
    // Descriptions of all senders and types of this server.
    QByteArray descriptions() const;

    // To the current client.
    void send(const QByteArray &bytes);
    void sendChange(qint32 button, qint32 state, qint32 seconds = 1000, qint32 microseconds = 0);
    // Drops the current client, listeners stay.
    void dropClient();
    // Stops reading and answering the current client, without closing it.
    void mute();
    // Closes the listening sockets but keeps the current client, as a peer that
    // hangs while another server takes the port.
    void stopListening();
    // Presses (each followed by its release) of a button to the current client,
    // perSecond of them for durationMs, as fast as the rate asks; floodEnded()
    // gives the number of presses sent. A flood in progress is replaced.
    void flood(qint32 button, int perSecond, int durationMs);
    bool isFlooding() const { return m_floodTimer.isActive(); }

    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    QTcpSocket *client() const { return m_client; }

    // Observations.
    int connections = 0; // clients taken, either way
    int clientsClosed = 0; // clients that closed their side
    QList<QByteArray> requests; // UDP datagrams received
    QByteArray clientCookie; // the first 24 bytes of the last client
    QMap<qint32, QByteArray> clientSenders; // the client's sender descriptions
    QMap<qint32, QByteArray> clientTypes; // the client's type descriptions
    int pings = 0;
    QList<Message> clientMessages;

Q_SIGNALS:
    void clientTaken();
    void floodEnded(qint64 presses);

private:
    // A socket of the given type bound to the port on the loopback address, without
    // address reuse; -1 with errno set when the port is taken.
    static int bindSocket(int type, quint16 port);
    bool bindBoth(quint16 port, int *tcp, int *udp, QByteArray *problem);
    void takeClient(QTcpSocket *socket);
    void readClient();
    void readRequests();
    void closeRawSockets();
    void floodStep();

    QTcpServer m_tcp;
    QUdpSocket m_udp;
    // Sockets of a broken server: bound, never served.
    int m_rawTcp = -1;
    int m_rawUdp = -1;
    quint16 m_port = 0;
    bool m_broken = false;
    QPointer<QTcpSocket> m_client;
    QByteArray m_input;
    bool m_cookieRead = false;
    bool m_muted = false;
    bool m_callingBack = false;
    QTimer m_floodTimer;
    QElapsedTimer m_floodClock;
    qint32 m_floodButton = 0;
    int m_floodRate = 0;
    int m_floodDurationMs = 0;
    qint64 m_floodSent = 0;
};
