// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakevrpnserver.h"

#include <QDataStream>
#include <QIODevice>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FakeVrpnServer::FakeVrpnServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several queued connections. They are taken in turn and
        // takeClient() drops the one before, so the last in the queue stays.
        while (m_tcp.hasPendingConnections())
            takeClient(m_tcp.nextPendingConnection());
    });
    connect(&m_udp, &QUdpSocket::readyRead, this, &FakeVrpnServer::readRequests);
    // The tick only sets how finely a flood is grouped; floodStep() works out the number of
    // presses from the clock, so a late tick loses none.
    m_floodTimer.setInterval(5);
    connect(&m_floodTimer, &QTimer::timeout, this, &FakeVrpnServer::floodStep);
}

FakeVrpnServer::~FakeVrpnServer()
{
    stop();
}

QByteArray FakeVrpnServer::goodCookie(const QByteArray &minor)
{
    // The text is 14 characters, a two-digit minor and 3 more, 19 in all, so 5 zero bytes fill it
    // up to the fixed 24 that both ends read as a cookie.
    QByteArray bytes = "vrpn: ver. 07." + minor + "  0";
    bytes.append(24 - bytes.size(), '\0');
    return bytes;
}

QByteArray FakeVrpnServer::encode(
    qint32 seconds, qint32 microseconds, qint32 sender, qint32 type, const QByteArray &payload)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly); // big-endian
    // The length counts header and payload but not the padding: a 5-byte payload is announced as
    // 29 and takes 32 bytes on the wire. readClient() undoes the same sum.
    stream << qint32(24 + payload.size()) << seconds << microseconds << sender << type << qint32(7);
    stream.writeRawData(payload.constData(), int(payload.size()));
    // The 24-byte header is itself a multiple of 8, so padding the payload alone aligns the
    // message: 5 bytes get three zeros, 8 get none.
    for (qsizetype i = payload.size(); i % 8 != 0; ++i)
        stream << quint8(0);
    return out;
}

QByteArray FakeVrpnServer::describe(qint32 kind, qint32 id, const QByteArray &name)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The count includes the closing zero byte: "Tracker0" is sent as 9, the 8 letters and the
    // zero.
    stream << qint32(name.size() + 1);
    stream.writeRawData(name.constData(), int(name.size()));
    stream << quint8(0);
    // A description carries its kind in the type field (-1 names a sender, -2 a type) and the id
    // being named in the sender field.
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
    // These bind names to the ids that change() and the pongs use, 3 for the device and 5 for
    // button changes; a client can tell what a message means only through them.
    return describe(-1, OtherSender, "Tracker0") + describe(-1, DeviceSender, deviceName)
        + describe(-2, 0, "vrpn_Tracker Pos_Quat") + describe(-2, StatesType, "vrpn_Button States")
        + describe(-2, PongType, "vrpn_Base pong_message") + describe(-2, ChangeType, "vrpn_Button Change");
}

int FakeVrpnServer::bindSocket(int type, quint16 port)
{
    // Close-on-exec keeps a child process from inheriting the socket and holding the port after
    // this server has closed it.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // close() may overwrite errno, which bindBoth() still needs for its message.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// On failure, whatever was opened stays in *tcp and *udp and belongs to the caller, which either
// closes it or keeps it bound.
bool FakeVrpnServer::bindBoth(quint16 port, int *tcp, int *udp, QByteArray *problem)
{
    *udp = -1;
    *tcp = bindSocket(SOCK_STREAM, port);
    if (*tcp < 0) {
        *problem = "TCP port " + QByteArray::number(port) + ": " + std::strerror(errno);
        return false;
    }
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    ::getsockname(*tcp, reinterpret_cast<sockaddr *>(&bound), &length);
    // With port 0 the system picks the TCP port; it is read back here so that the UDP socket can
    // ask for the same number.
    const quint16 chosen = ntohs(bound.sin_port);
    *udp = bindSocket(SOCK_DGRAM, chosen);
    if (*udp < 0) {
        *problem = "UDP port " + QByteArray::number(chosen) + ": " + std::strerror(errno);
        return false;
    }
    // Listening waits until both sockets are bound, so no client gets through to a server whose
    // UDP half then fails.
    if (acceptDirect && ::listen(*tcp, SOMAXCONN) != 0) {
        *problem = "listening on TCP port " + QByteArray::number(chosen) + ": " + std::strerror(errno);
        return false;
    }
    m_port = chosen;
    return true;
}

bool FakeVrpnServer::start(quint16 port)
{
    // m_rawTcp is tested as well because a server with acceptDirect off runs without m_tcp
    // listening.
    if (m_broken || m_tcp.isListening() || m_rawTcp >= 0)
        return false;
    // More than one pass happens only for port 0; a given port succeeds or fails on the first.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int tcp = -1, udp = -1;
        QByteArray problem;
        if (bindBoth(port, &tcp, &udp, &problem)) {
            if (acceptDirect) {
                m_tcp.setSocketDescriptor(tcp);
            } else {
                m_rawTcp = tcp;
            }
            m_udp.setSocketDescriptor(udp, QAbstractSocket::BoundState);
            return true;
        }
        if (port == 0 && tcp >= 0) {
            // A free TCP port whose UDP twin is taken: another one.
            ::close(tcp);
            if (udp >= 0)
                ::close(udp);
            continue;
        }
        // What could be bound stays bound, and nothing is served.
        m_rawTcp = tcp;
        m_rawUdp = udp;
        m_port = port;
        m_broken = true;
        std::fprintf(stderr, "VRPN server: cannot bind %s; serving nobody\n", problem.constData());
        std::fflush(stderr);
        return false;
    }
    return false;
}

void FakeVrpnServer::closeRawSockets()
{
    // Going through pointers lets each descriptor be reset to -1, so a second call closes nothing
    // twice.
    for (int *fd : { &m_rawTcp, &m_rawUdp }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void FakeVrpnServer::stopListening()
{
    m_tcp.close();
    m_udp.close();
    closeRawSockets();
    m_broken = false;
}

void FakeVrpnServer::stop()
{
    stopListening();
    dropClient();
    // Call-backs under way end too.
    const auto sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    // Call-back sockets are created as children of this object and takeClient() reparents accepted
    // ones, so this finds both. Disconnecting first keeps abort() from running their handlers on a
    // server that is stopping.
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_callingBack = false;
}

void FakeVrpnServer::dropClient()
{
    if (m_client) {
        // Disconnected before the abort, so that a drop made here is not counted in clientsClosed.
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

void FakeVrpnServer::flood(qint32 button, int perSecond, int durationMs)
{
    m_floodButton = button;
    m_floodRate = qMax(1, perSecond);
    m_floodDurationMs = qMax(0, durationMs);
    m_floodSent = 0;
    m_floodClock.start();
    m_floodTimer.start();
    // The first step runs at once, so a flood of 0 ms ends right here with floodEnded(0) instead
    // of waiting for a tick.
    floodStep();
}

void FakeVrpnServer::floodStep()
{
    // As many as the rate asks by now, however late the timer is.
    const qint64 elapsed = qMin<qint64>(m_floodClock.elapsed(), m_floodDurationMs);
    // At 200 a second, 12 ms make 2 presses due and 20 ms make 4, so the second step sends 2 more.
    // As elapsed is capped at the duration, a full 500 ms flood totals exactly 100.
    const qint64 due = elapsed * m_floodRate / 1000;
    if (due > m_floodSent && m_client) {
        const QByteArray pair = change(m_floodButton, 1) + change(m_floodButton, 0);
        m_client->write(pair.repeated(due - m_floodSent));
        m_floodSent = due;
    }
    // Losing the client ends the flood early, and the signal then reports what was written so far.
    if (elapsed >= m_floodDurationMs || !m_client) {
        m_floodTimer.stop();
        Q_EMIT floodEnded(m_floodSent);
    }
}

void FakeVrpnServer::takeClient(QTcpSocket *socket)
{
    dropClient();
    socket->setParent(this);
    m_client = socket;
    // What belongs to one client starts afresh, including the mute; requests, pings and
    // clientMessages go on adding up across clients.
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
    Q_EMIT clientTaken();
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
    // While muted, the bytes stay unread in the socket and the connection stays open.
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
    while (m_input.size() >= 24) {
        // The header is read from a view of m_input that removes nothing, so an incomplete message
        // is simply parsed again when more has come.
        QDataStream stream(m_input);
        Message message;
        qint32 sequence;
        stream >> message.length >> message.seconds >> message.microseconds >> message.sender >> message.type
            >> sequence;
        if (message.length < 24)
            return;
        // A length of 29 leaves 5 payload bytes, rounded up to 8; a length of 32 leaves 8, kept as
        // 8.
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
            // Skips the 4-byte count and leaves out the closing zero: a count of 23 gives the 22
            // letters of "vrpn_Base ping_message".
            const QByteArray name = message.payload.mid(4, n - 1);
            (message.type == -1 ? clientSenders : clientTypes)[message.sender] = name;
        } else if (message.type >= 0 && clientTypes.value(message.type) == "vrpn_Base ping_message"
            && clientSenders.value(message.sender) == deviceName) {
            // Pings are known by the names the client gave its own ids, so its descriptions must
            // come first. They are counted even when left unanswered.
            ++pings;
            if (answerPings)
                send(encode(message.seconds, message.microseconds, DeviceSender, PongType, QByteArray()));
        }
    }
}

namespace {
// "<host> <port>\0" with a host of letters, digits and dots and a port of 1024
// or more, as servers check it; the port, or 0 when the request is not valid.
quint16 requestedPort(const QByteArray &datagram, QByteArray *host)
{
    const qsizetype end = datagram.indexOf('\0');
    if (end < 0)
        return 0;
    const QList<QByteArray> parts = datagram.left(end).split(' ');
    if (parts.size() != 2 || parts[0].isEmpty())
        return 0;
    for (const char c : parts[0])
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.'))
            return 0;
    bool ok = false;
    const uint port = parts[1].toUInt(&ok);
    if (!ok || port < 1024 || port > 65535)
        return 0;
    *host = parts[0];
    return quint16(port);
}
} // namespace

void FakeVrpnServer::readRequests()
{
    while (m_udp.hasPendingDatagrams()) {
        QByteArray datagram(int(m_udp.pendingDatagramSize()), '\0');
        m_udp.readDatagram(datagram.data(), datagram.size());
        // Recorded before any check, so that tests also see the requests that are ignored.
        requests << datagram;
        QByteArray host;
        const quint16 port = requestedPort(datagram, &host);
        if (!answerRequests || port == 0 || hasClient() || m_callingBack)
            continue;
        // Clients repeat their request while they wait; the flag keeps the repeats from starting a
        // second call-back beside this one.
        m_callingBack = true;
        auto *socket = new QTcpSocket(this);
        if (callbackFrom != QHostAddress::LocalHost)
            socket->bind(callbackFrom);
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            m_callingBack = false;
            takeClient(socket);
        });
        // A failed call-back clears the flag so that the next request is tried. Once the socket is
        // the client, its end is handled through disconnected instead.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            if (socket != m_client) {
                m_callingBack = false;
                socket->deleteLater();
            }
        });
        socket->connectToHost(QHostAddress(QString::fromLatin1(host)), port);
    }
}
