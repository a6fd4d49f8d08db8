// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/vrpnbuttonremote.h"

#include "eeg/logging.h"
#include "eeg/vrpnmessagewriter.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {
const QByteArray PingTypeName = QByteArrayLiteral("vrpn_Base ping_message");
// Our own ids: the device as sender 0, the ping as type 0.
constexpr qint32 OwnSender = 0;
constexpr qint32 OwnPingType = 0;
// Largest read at once, so that the reader's buffer stays small.
constexpr qint64 ReadChunk = 64 * 1024;

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0);
}

// The address of this host that reaches target (the one the system would send
// from), or a null address.
QHostAddress localAddressTowards(const QHostAddress &target, quint16 port)
{
    QUdpSocket probe;
    probe.connectToHost(target, port);
    if (probe.state() != QAbstractSocket::ConnectedState && !probe.waitForConnected(0))
        return QHostAddress();
    return probe.localAddress();
}

QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Makes every later close of the socket a reset. When the server has died, its
// side of the connection waits for ours to close and then holds its port for
// about a minute; a reset frees that port at once, so that a server restarted
// meanwhile can bind it again.
void resetOnClose(QTcpSocket *socket)
{
#ifdef Q_OS_UNIX
    const linger reset { 1, 0 };
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#else
    Q_UNUSED(socket);
#endif
}
} // namespace

VrpnButtonRemote::VrpnButtonRemote(const QString &deviceName, QObject *parent)
    : VrpnButtonRemote(deviceName, Timings(), parent)
{
}

VrpnButtonRemote::VrpnButtonRemote(const QString &deviceName, const Timings &timings, QObject *parent)
    : QObject(parent)
    , m_deviceName(deviceName)
    , m_timings(timings)
    , m_reader(QByteArray())
{
    m_retryTimer.setSingleShot(true);
    m_phaseTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &VrpnButtonRemote::startCycle);
    connect(&m_phaseTimer, &QTimer::timeout, this, &VrpnButtonRemote::onPhaseTimeout);
    connect(&m_requestTimer, &QTimer::timeout, this, &VrpnButtonRemote::sendRequest);
    connect(&m_pingTimer, &QTimer::timeout, this, &VrpnButtonRemote::onPing);

    QString device;
    if (!parseDeviceName(deviceName, &device, &m_host, &m_port)) {
        qCCritical(lcEeg).noquote() << QStringLiteral("Invalid VRPN device name \"") + deviceName
                + QStringLiteral("\" (expected DEVICE@HOST or DEVICE@HOST:PORT)");
        return;
    }
    m_device = device.toUtf8();
    m_reader = VrpnMessageReader(m_device);
    m_state = State::Waiting;
    // From the event loop, so that the owner registers its handlers first.
    m_retryTimer.start(0);
}

VrpnButtonRemote::~VrpnButtonRemote()
{
    closeAll();
}

bool VrpnButtonRemote::parseDeviceName(const QString &name, QString *device, QString *host, quint16 *port)
{
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    const QString hostPort = name.mid(at + 1);
    QString hostPart = hostPort;
    QString portPart;
    if (hostPort.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        hostPart = hostPort.mid(1, close - 1);
        const QString rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portPart = rest.mid(1);
            if (portPart.isEmpty())
                return false;
        }
    } else if (hostPort.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
        hostPart = hostPort.left(colon);
        portPart = hostPort.mid(colon + 1);
        if (portPart.isEmpty())
            return false;
    }
    if (hostPart.isEmpty())
        return false;
    for (const QChar c : hostPart)
        if (c.isSpace() || c == QLatin1Char('@') || c == QLatin1Char('/'))
            return false;
    quint16 number = DefaultPort;
    if (!portPart.isEmpty()) {
        for (const QChar c : portPart)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        bool ok = false;
        const uint value = portPart.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return false;
        number = quint16(value);
    }
    *device = name.left(at);
    *host = hostPart;
    *port = number;
    return true;
}

void VrpnButtonRemote::registerChangeHandler(void *userData, ChangeHandler handler)
{
    if (handler)
        m_handlers.append({ userData, handler });
}

void VrpnButtonRemote::unregisterChangeHandler(void *userData, ChangeHandler handler)
{
    m_handlers.removeAll(QPair<void *, ChangeHandler>(userData, handler));
}

void VrpnButtonRemote::startCycle()
{
    if (m_state != State::Waiting)
        return;
    m_state = State::Resolving;
    const QHostAddress literal(m_host);
    if (!literal.isNull()) {
        addressKnown(literal);
        return;
    }
    // The member-function form: a lookup still pending when this remote goes is
    // aborted and leaves nothing allocated behind.
    m_lookupId = QHostInfo::lookupHost(m_host, this, SLOT(hostLookedUp(QHostInfo)));
}

void VrpnButtonRemote::hostLookedUp(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    if (m_state != State::Resolving)
        return;
    // VRPN servers speak IPv4; an IPv6 address only when there is nothing else.
    QHostAddress chosen;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = address;
            break;
        }
        if (chosen.isNull())
            chosen = address;
    }
    if (chosen.isNull()) {
        fail(QStringLiteral("host ") + m_host + QStringLiteral(" not found"));
        return;
    }
    addressKnown(chosen);
}

void VrpnButtonRemote::addressKnown(const QHostAddress &address)
{
    m_address = address;
    startRequest();
}

void VrpnButtonRemote::connectDirect()
{
    m_state = State::Connecting;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &VrpnButtonRemote::onSocketConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &VrpnButtonRemote::onSocketClosed);
    connect(m_socket, &QTcpSocket::disconnected, this, &VrpnButtonRemote::onSocketClosed);
    connect(m_socket, &QTcpSocket::readyRead, this, &VrpnButtonRemote::readyRead);
    m_phaseTimer.start(m_timings.connectTimeout);
    m_socket->connectToHost(m_address, m_port);
}

void VrpnButtonRemote::startRequest()
{
    m_state = State::Requesting;
    // The request names our address as letters, digits and dots: IPv4 only.
    const QHostAddress local = localAddressTowards(m_address, m_port);
    if (local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol) {
        connectDirect();
        return;
    }
    m_listener = new QTcpServer(this);
    connect(m_listener, &QTcpServer::newConnection, this, &VrpnButtonRemote::acceptRequested);
    if (!m_listener->listen(local, 0)) {
        closeRequest();
        connectDirect();
        return;
    }
    m_udp = new QUdpSocket(this);
    m_request = addressText(local).toLatin1() + ' ' + QByteArray::number(m_listener->serverPort()) + '\0';
    sendRequest();
    m_requestTimer.start(m_timings.requestInterval);
    m_phaseTimer.start(m_timings.requestWindow);
}

void VrpnButtonRemote::closeRequest()
{
    m_requestTimer.stop();
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    delete m_udp;
    m_udp = nullptr;
}

void VrpnButtonRemote::sendRequest()
{
    // A lost datagram is sent again at the next tick; errors change nothing.
    if (m_udp)
        m_udp->writeDatagram(m_request, m_address, m_port);
}

void VrpnButtonRemote::acceptRequested()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket *incoming = m_listener->nextPendingConnection();
        if (m_state != State::Requesting) { // a late second call-back
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        if (!incoming->peerAddress().isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4)) {
            // Only the server we asked may call back.
            const QString problem = QStringLiteral("refused a connection from ")
                + addressText(incoming->peerAddress()) + QStringLiteral(", which is not the server");
            if (problem != m_lastProblem) {
                m_lastProblem = problem;
                qCWarning(lcEeg).noquote()
                    << QStringLiteral("VRPN device ") + m_deviceName + QStringLiteral(": ") + problem;
            }
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        closeRequest();
        incoming->setParent(this);
        m_socket = incoming;
        connect(m_socket, &QTcpSocket::errorOccurred, this, &VrpnButtonRemote::onSocketClosed);
        connect(m_socket, &QTcpSocket::disconnected, this, &VrpnButtonRemote::onSocketClosed);
        connect(m_socket, &QTcpSocket::readyRead, this, &VrpnButtonRemote::readyRead);
        onSocketConnected();
    }
}

void VrpnButtonRemote::onSocketConnected()
{
    // Both sides send their cookie at once.
    m_state = State::Handshake;
    m_reader.reset();
    resetOnClose(m_socket);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->write(VrpnMessageWriter::cookie());
    m_phaseTimer.start(m_timings.handshakeTimeout);
    if (m_socket->bytesAvailable() > 0)
        Q_EMIT readyRead();
}

void VrpnButtonRemote::onSocketClosed()
{
    if (!m_socket)
        return;
    if (m_state == State::Connecting) {
        fail(QStringLiteral("no server answers at ") + m_host + QLatin1Char(':') + QString::number(m_port));
        return;
    }
    // What arrived before the end still counts.
    mainloop();
    if (!m_socket)
        return;
    const QString reason = m_socket->error() == QAbstractSocket::RemoteHostClosedError
        ? QStringLiteral("the server closed the connection")
        : m_socket->errorString();
    fail(m_state == State::Handshake ? reason + QStringLiteral(" during the handshake") : reason);
}

void VrpnButtonRemote::onPhaseTimeout()
{
    switch (m_state) {
    case State::Connecting:
        onSocketClosed();
        break;
    case State::Requesting:
        // No call-back (UDP filtered on the way, or an older server): the
        // server's own port; the next attempt asks for a call-back again.
        closeRequest();
        connectDirect();
        break;
    case State::Handshake:
        fail(QStringLiteral("no VRPN cookie within ") + seconds(m_timings.handshakeTimeout)
            + QStringLiteral(" s"));
        break;
    default:
        break;
    }
}

void VrpnButtonRemote::mainloop()
{
    if (m_inMainloop || !m_socket || (m_state != State::Handshake && m_state != State::Connected))
        return;
    m_inMainloop = true;
    while (m_socket && m_socket->bytesAvailable() > 0) {
        m_reader.append(m_socket->read(ReadChunk));
        m_lastReceived.start();
        VrpnMessageReader::Event event;
        VrpnMessageReader::Result result;
        while (m_socket && (result = m_reader.next(event)) == VrpnMessageReader::Result::Event) {
            switch (event.type) {
            case VrpnMessageReader::Event::Cookie:
                handshakeDone(event);
                break;
            case VrpnMessageReader::Event::ButtonChange: {
                const VrpnTime time { event.seconds, event.microseconds };
                const auto handlers = m_handlers;
                for (const auto &handler : handlers)
                    handler.second(handler.first, time, event.button, event.state);
                break;
            }
            case VrpnMessageReader::Event::Pong:
                break; // a sign of life, as any bytes are
            }
        }
        if (m_socket && result == VrpnMessageReader::Result::Broken)
            fail(QString::fromLatin1(m_reader.error()));
    }
    m_inMainloop = false;
}

void VrpnButtonRemote::handshakeDone(const VrpnMessageReader::Event &cookie)
{
    m_phaseTimer.stop();
    m_state = State::Connected;
    m_reportedDown = false;
    m_lastProblem.clear();
    if (!cookie.sameVersion)
        qCInfo(lcEeg).noquote() << QStringLiteral("VRPN device ") + m_deviceName
                + QStringLiteral(": the server speaks VRPN ") + QString::fromLatin1(cookie.peerVersion)
                + QStringLiteral(", this client ") + QString::fromLatin1(VrpnMessageWriter::Version).mid(11);
    qCInfo(lcEeg).noquote() << QStringLiteral("VRPN device ") + m_deviceName + QStringLiteral(" connected");

    // Name our sender and ping type, so that the server's device answers pings.
    m_socket->write(
        VrpnMessageWriter::description(VrpnMessageWriter::SenderDescription, OwnSender, m_device));
    m_socket->write(
        VrpnMessageWriter::description(VrpnMessageWriter::TypeDescription, OwnPingType, PingTypeName));
    m_lastReceived.start();
    m_pingTimer.start(m_timings.pingInterval);
    onPing();
    Q_EMIT connectionChanged(true);
}

void VrpnButtonRemote::onPing()
{
    if (m_state != State::Connected || !m_socket)
        return;
    // A server that stays silent is gone (a crashed host closes nothing), and so
    // is a peer that took the connection and never says a word (a hung server,
    // a stranger on the port): the server's device answers every ping, so
    // silence is never normal. Counted from the cookie, pong or no pong: TCP's
    // own check would take hours and keep the real server from being tried.
    if (m_lastReceived.elapsed() > m_timings.silenceLimit) {
        fail(QStringLiteral("no answer from the server for ") + seconds(m_timings.silenceLimit)
            + QStringLiteral(" s"));
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_socket->write(
        VrpnMessageWriter::message(qint32(now / 1000), qint32(now % 1000) * 1000, OwnSender, OwnPingType));
}

void VrpnButtonRemote::closeAll()
{
    m_phaseTimer.stop();
    m_pingTimer.stop();
    m_retryTimer.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    closeRequest();
    m_reader.reset();
}

void VrpnButtonRemote::fail(const QString &problem)
{
    const State previous = m_state;
    closeAll();
    m_state = State::Waiting;
    const QString retry
        = QStringLiteral("; retrying every ") + seconds(m_timings.retryInterval) + QStringLiteral(" s");
    if (previous == State::Connected) {
        qCWarning(lcEeg).noquote() << QStringLiteral("VRPN device ") + m_deviceName
                + QStringLiteral(" lost: ") + problem + retry;
        Q_EMIT connectionChanged(false);
        m_reportedDown = true;
    } else if (previous == State::Handshake) {
        // Someone answered but not as a VRPN server: said once per distinct problem.
        if (problem != m_lastProblem)
            qCWarning(lcEeg).noquote() << QStringLiteral("VRPN device ") + m_deviceName
                    + QStringLiteral(" refused: ") + problem + retry;
        m_reportedDown = true;
    } else if (!m_reportedDown) {
        qCWarning(lcEeg).noquote() << QStringLiteral("VRPN device ") + m_deviceName
                + QStringLiteral(" not reachable: ") + problem + retry;
        m_reportedDown = true;
    }
    m_lastProblem = problem;
    m_retryTimer.start(m_timings.retryInterval);
}
