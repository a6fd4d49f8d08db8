// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/singleinstance.h"

#include "app/logging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

// Lets one process hold a lock file and take short text requests from later ones over a local
// socket. claim() comes first: it settles whether this process holds the lock, and listen()
// refuses to work without it. A process whose claim() failed uses sendToRunning(), which writes
// its words and counts the answers, or takes the lock over if the holder is gone. On the serving
// side onNewConnection() sets the limits for each peer, and readRequests() parses the lines,
// answers them and queues the signal.
constexpr int kMaxWordBytes = 32;
constexpr int kMaxRequestsPerConnection = 8;
// Everything a well-behaved peer sends fits in here.
constexpr qint64 kReadBufferBytes = 512;
constexpr int kIdlePeerMs = 5000;

const char kActivate[] = "activate";
const char kStart[] = "start";
const char kEyeTracking[] = "eyetracking";

// A short printable excerpt of what a peer sent, for the log.
QString excerpt(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes.left(kMaxWordBytes)) {
        const auto u = static_cast<unsigned char>(c);
        // Other bytes are written as hex, so a carriage return (13) shows as \x0d and cannot break
        // up the log line.
        if (u >= 0x20 && u < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > kMaxWordBytes)
        text += QStringLiteral("...");
    return text;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, const QString &folder, QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    // Named pipes live in a namespace of their own; the lock goes to the
    // per-user temporary folder.
    Q_UNUSED(folder);
    m_socketPath = key + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
    m_lockPath = QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock");
#else
    const QString base
        = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    // Without a base folder both paths stay empty, which claim() takes as the sign to run
    // unguarded.
    if (!base.isEmpty()) {
        m_socketPath = base + QLatin1Char('/') + key + QStringLiteral(".socket");
        m_lockPath = base + QLatin1Char('/') + key + QStringLiteral(".lock");
    }
#endif
}

// Left to the QObject base, the server would be deleted after m_lock, when another process could
// already own the socket path.
SingleInstance::~SingleInstance()
{
    delete m_server; // closes the socket before the lock goes
    m_server = nullptr;
}

// Needs the QGuiApplication to exist, as it supplies the platform name. Platforms other than xcb
// and wayland add no display part.
QString SingleInstance::defaultKey()
{
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("xcb"))
        display = qEnvironmentVariable("DISPLAY");
    else if (platform.startsWith(QLatin1String("wayland")))
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return keyFor(platform, display);
}

QString SingleInstance::keyFor(const QString &platform, const QString &display)
{
    // ":0" and ":0.0" are the same display.
    static const QRegularExpression screen(QStringLiteral(":(\\d+)\\.\\d+$"));
    // For "xcb" and ":0.0" the screen number goes first, leaving ":0"; then the colon is replaced,
    // which gives "vek-xcb-_0".
    QString name = display;
    name.replace(screen, QStringLiteral(":\\1"));
    QString key = QStringLiteral("vek-") + (platform.isEmpty() ? QStringLiteral("none") : platform);
    if (!name.isEmpty())
        key += QLatin1Char('-') + name;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    key.replace(unsafe, QStringLiteral("_"));
    return key.left(64);
}

QString SingleInstance::wordFor(Request request)
{
    return QString::fromLatin1(request == StartNavigation ? kStart : kEyeTracking);
}

// True covers two cases, told apart by m_guarded: the lock is held, or no lock can be used and
// listen() will return false. On false m_lock is kept, so that sendToRunning() can try it again.
bool SingleInstance::claim()
{
    if (m_lockPath.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral(
            "No runtime folder: VEK does not check for another running instance");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a dead holder makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_guarded = true;
        return true;
    }
    // Only this error means that another process holds the lock; others, such as a missing
    // permission, do not keep the program from starting.
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    qCWarning(lcApp).noquote() << QStringLiteral(
        "Cannot use the lock file %1: VEK does not check for another running instance")
                                      .arg(m_lockPath);
    m_lock.reset();
    return true;
}

bool SingleInstance::listen()
{
    if (!m_guarded)
        return false;
    // Ours alone now that we hold the lock: a socket file left by an instance
    // that died is removed.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("Cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("Listening for other VEK starts on ") + m_socketPath;
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(kReadBufferBytes);
        socket->setProperty("requests", 0);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // Runs once from the moment of connection and is not restarted by traffic. With the socket
        // as its context, it is dropped if the socket is deleted first.
        QTimer::singleShot(kIdlePeerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no signal would report it
        // again.
        readRequests(socket);
    }
}

void SingleInstance::readRequests(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    const auto refuse = [socket](const QString &why) {
        qCWarning(lcApp).noquote() << QStringLiteral("Refused a request from another VEK start: ") + why;
        socket->write("error\n");
        socket->disconnectFromServer();
    };
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kReadBufferBytes);
        QByteArray word = line;
        word.chop(1);
        if (!line.endsWith('\n') || word.size() > kMaxWordBytes)
            return refuse(QStringLiteral("over-long line"));
        // The count is kept on the socket, so it lasts over several readyRead signals; the ninth
        // request is refused.
        const int count = socket->property("requests").toInt() + 1;
        socket->setProperty("requests", count);
        if (count > kMaxRequestsPerConnection)
            return refuse(QStringLiteral("too many requests"));
        if (word == kStart || word == kEyeTracking) {
            const Request request = word == kStart ? StartNavigation : EnableEyeTracking;
            qCInfo(lcApp).noquote() << QStringLiteral("Another VEK start asks for: ")
                    + QString::fromLatin1(word);
            // From the event loop: the request may run for a while (the overlay
            // waits for the window manager) and must not run inside this read.
            QMetaObject::invokeMethod(
                this, [this, request] { Q_EMIT requestReceived(request); }, Qt::QueuedConnection);
        } else if (word != kActivate) {
            return refuse(QStringLiteral("unknown request '") + excerpt(word) + QLatin1Char('\''));
        }
        // Reached for "activate" too, which gets this answer and nothing else. For the other words
        // it means accepted, not done: the signal is still queued.
        socket->write("ok\n");
    }
    // What is left has no newline yet. Up to 32 bytes may still become a valid word and wait for
    // the next readyRead.
    if (socket->bytesAvailable() > kMaxWordBytes)
        refuse(QStringLiteral("over-long line"));
}

SingleInstance::Delivery SingleInstance::sendToRunning(const QStringList &requests, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Never below 0, since a negative timeout would make the waits endless.
    const auto remaining = [&clock, timeoutMs] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        // At most one second per try, so that the lock is looked at again in between; at least 1
        // ms, so that even a spent timeout gets one try.
        if (socket.waitForConnected(qMin(1000, qMax(1, remaining())))) {
            for (const QString &request : requests)
                socket.write(request.toLatin1() + '\n');
            socket.flush();
            int accepted = 0;
            while (accepted < requests.size() && remaining() > 0) {
                if (!socket.canReadLine() && !socket.waitForReadyRead(remaining()))
                    break;
                while (socket.canReadLine()) {
                    // Requests answered before this one stay accepted on the other side, although
                    // the result is NoAnswer.
                    if (socket.readLine().trimmed() != "ok")
                        return NoAnswer;
                    ++accepted;
                }
            }
            socket.disconnectFromServer();
            // With an empty list the connection alone counts as Delivered.
            return accepted == requests.size() ? Delivered : NoAnswer;
        }
        // The holder may have ended meanwhile; then this start is the first.
        if (m_lock && m_lock->tryLock(0)) {
            // The same state as after a successful claim(), so listen() may follow.
            m_guarded = true;
            return BecameFirst;
        }
        if (remaining() <= 0)
            return NoAnswer;
        // The holder may have the lock and not listen yet, so the next try comes after a short
        // pause.
        QThread::msleep(100);
    }
}
