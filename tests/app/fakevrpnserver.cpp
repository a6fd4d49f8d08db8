/*
 * Plays the server end of a VRPN connection for the tests, on the loopback address. A client comes
 * in either by connecting over TCP or by sending a UDP request that the server answers with a TCP
 * connection of its own. Both ways end in takeClient, which keeps one client at a time, resets the
 * parsing state and sends the cookie. From then on readClient collects the client's bytes, records
 * its messages and may answer its pings, while the send methods push framed messages the other
 * way.
 */
#include "fakevrpnserver.h"

#include <QDataStream>
#include <QIODevice>

FakeVrpnServer::FakeVrpnServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (m_tcp.hasPendingConnections())
            takeClient(m_tcp.nextPendingConnection());
    });
    connect(&m_udp, &QUdpSocket::readyRead, this, &FakeVrpnServer::readRequests);
}

// Zero bytes fill the cookie up to the 24 that readClient also expects from the client: with a
// two-character minor the text is 19 bytes and 5 are added.
QByteArray FakeVrpnServer::goodCookie(const QByteArray &minor)
{
    QByteArray bytes = "vrpn: ver. 07." + minor + "  0";
    bytes.append(24 - bytes.size(), '\0');
    return bytes;
}

// The length field counts the 24-byte header and the payload but not the padding. A 13-byte
// payload gives length 37 and 3 zero bytes, so 40 bytes go out.
QByteArray FakeVrpnServer::encode(
    qint32 seconds, qint32 microseconds, qint32 sender, qint32 type, const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly); // big-endian
    stream << qint32(24 + payload.size()) << seconds << microseconds << sender << type << qint32(7);
    stream.writeRawData(payload.constData(), int(payload.size()));
    for (qsizetype i = payload.size(); i % 8 != 0; ++i)
        stream << quint8(0);
    return out;
}

// The described id travels in the sender field and the kind in the type field. The count before
// the name includes its final zero byte: "Tracker0" is sent as 9, then 8 characters and the zero.
QByteArray FakeVrpnServer::describe(qint32 kind, qint32 id, const QByteArray &name)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << qint32(name.size() + 1);
    stream.writeRawData(name.constData(), int(name.size()));
    stream << quint8(0);
    return encode(0, 0, id, kind, payload);
}

QByteArray FakeVrpnServer::change(qint32 button, qint32 state, qint32 seconds, qint32 microseconds)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << button << state;
    return encode(seconds, microseconds, DeviceSender, ChangeType, payload);
}

QByteArray FakeVrpnServer::descriptions() const
{
    return describe(-1, OtherSender, "Tracker0") + describe(-1, DeviceSender, deviceName)
        + describe(-2, 0, "vrpn_Tracker Pos_Quat") + describe(-2, StatesType, "vrpn_Button States")
        + describe(-2, PongType, "vrpn_Base pong_message") + describe(-2, ChangeType, "vrpn_Button Change");
}

bool FakeVrpnServer::start(quint16 port)
{
    // With port 0 the system picks the TCP port, and UDP must then get the same number. If that
    // one is taken, TCP is closed and another is tried, up to 20 times; a fixed port fails at
    // once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        quint16 chosen = port;
        if (acceptDirect) {
            if (!m_tcp.listen(QHostAddress::LocalHost, chosen))
                return false;
            chosen = m_tcp.serverPort();
        }
        if (acceptRequests) {
            if (!m_udp.bind(QHostAddress::LocalHost, chosen)) {
                m_tcp.close();
                if (port != 0)
                    return false;
                continue;
            }
            chosen = m_udp.localPort();
        }
        m_port = chosen;
        return true;
    }
    return false;
}

void FakeVrpnServer::stop()
{
    m_tcp.close();
    m_udp.close();
    dropClient();
}

void FakeVrpnServer::dropClient()
{
    if (m_client) {
        // abort() can emit disconnected right away, so the signals are cut first; clientsClosed
        // then leaves out the connections dropped here.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
    }
    m_client = nullptr;
}

void FakeVrpnServer::mute()
{
    m_muted = true;
}

void FakeVrpnServer::takeClient(QTcpSocket *socket)
{
    dropClient();
    // A socket from nextPendingConnection belongs to the QTcpServer until it is given a new
    // parent.
    socket->setParent(this);
    m_client = socket;
    // What the last client left half-read must not run into the new one's cookie. clientMessages
    // and pings are not reset here, so they add up over connections.
    m_input.clear();
    m_cookieRead = false;
    m_muted = false;
    clientCookie.clear();
    clientSenders.clear();
    clientTypes.clear();
    ++connections;
    connect(socket, &QTcpSocket::readyRead, this, &FakeVrpnServer::readClient);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_client)
            ++clientsClosed;
    });
    socket->write(cookie);
    if (sendDescriptionsOnConnect)
        socket->write(descriptions());
    socket->flush();
}

void FakeVrpnServer::send(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void FakeVrpnServer::sendChange(qint32 button, qint32 state, qint32 seconds, qint32 microseconds)
{
    send(change(button, state, seconds, microseconds));
}

void FakeVrpnServer::readClient()
{
    if (!m_client || m_muted)
        return;
    m_input += m_client->readAll();
    if (!m_cookieRead) {
        if (m_input.size() < 24)
            return;
        clientCookie = m_input.left(24);
        m_input.remove(0, 24);
        m_cookieRead = true;
    }
    // TCP may deliver part of a message or several at once, so bytes leave m_input only when a
    // whole message, padding included, is there.
    while (m_input.size() >= 24) {
        QDataStream stream(m_input);
        Message message;
        qint32 sequence;
        stream >> message.length >> message.seconds >> message.microseconds >> message.sender >> message.type
            >> sequence;
        if (message.length < 24)
            return;
        // Rounds the payload up to a multiple of 8: length 37 has 13 payload bytes, which take 16.
        const qint32 padded = (message.length - 24 + 7) / 8 * 8;
        if (m_input.size() < 24 + padded)
            return;
        message.payload = m_input.mid(24, message.length - 24);
        m_input.remove(0, 24 + padded);
        clientMessages << message;
        if (message.type == -1 || message.type == -2) {
            QDataStream names(message.payload);
            qint32 n;
            names >> n;
            const QByteArray name = message.payload.mid(4, n - 1);
            (message.type == -1 ? clientSenders : clientTypes)[message.sender] = name;
        } else if (message.type >= 0 && clientTypes.value(message.type) == "vrpn_Base ping_message"
            && clientSenders.value(message.sender) == deviceName) {
            // The client numbers its own types and senders, so a ping is recognised by the names
            // it described earlier. The pong carries the ping's time back under this server's ids.
            ++pings;
            if (answerPings)
                send(encode(message.seconds, message.microseconds, DeviceSender, PongType, QByteArray()));
        }
    }
}

void FakeVrpnServer::readRequests()
{
    while (m_udp.hasPendingDatagrams()) {
        QByteArray datagram(int(m_udp.pendingDatagramSize()), '\0');
        m_udp.readDatagram(datagram.data(), datagram.size());
        requests << datagram;
        // "<ip> <port>\0"
        const QList<QByteArray> parts = datagram.left(datagram.indexOf('\0')).split(' ');
        // The request is already recorded, even when a present client or a pending call keeps it
        // from being answered.
        if (parts.size() != 2 || hasClient() || m_callingBack)
            continue;
        m_callingBack = true;
        auto *socket = new QTcpSocket(this);
        if (callbackFrom != QHostAddress::LocalHost)
            socket->bind(callbackFrom);
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            m_callingBack = false;
            takeClient(socket);
        });
        // Once takeClient owns the socket an error is left to dropClient; before that it means the
        // call failed, and the next request may try again.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            if (socket != m_client) {
                m_callingBack = false;
                socket->deleteLater();
            }
        });
        socket->connectToHost(QHostAddress(QString::fromLatin1(parts[0])), parts[1].toUShort());
    }
}
