// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One VEK per user and display. The first instance holds a lock file and, once
// it is ready, listens on a local socket that only its user can reach; a later
// instance finds the lock taken, sends its requests over the socket and ends.
//
// The wire protocol is one request per line, each one word of at most 32
// bytes: "activate" (nothing but a greeting), "start" (show the overlay),
// "eyetracking" (enable eye tracking). The server answers every request it
// accepts with "ok" and closes the connection at the first line it does not
// know, at an over-long line, after a few requests, or when a peer says
// nothing for a while.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum Request { StartNavigation, EnableEyeTracking };

    // What sendToRunning achieved.
    enum Delivery {
        Delivered, // the running instance accepted every request
        NoAnswer, // an instance holds the lock but did not answer in time
        BecameFirst, // the other instance went away meanwhile: the lock is ours now
    };

    // key names the lock and the socket (see defaultKey); folder holds them
    // (the user's runtime folder when empty).
    explicit SingleInstance(
        const QString &key = defaultKey(), const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Per-user and per-display: "vek-" + the display the program shows on.
    static QString defaultKey();
    // The key for a platform plugin name and its display name ($DISPLAY or
    // $WAYLAND_DISPLAY): only file-name-safe characters.
    static QString keyFor(const QString &platform, const QString &display);

    // Takes the lock. False when another instance holds it. When the lock
    // cannot be used at all (no runtime folder), logs a warning and returns
    // true: VEK then runs without the single-instance guard.
    bool claim();
    // Starts taking requests (after claim(), once the program is ready).
    bool listen();
    // Hands the requests (the words of the protocol) to the instance that holds
    // the lock, trying for at most timeoutMs while it may still be starting.
    Delivery sendToRunning(const QStringList &requests, int timeoutMs = 10000);

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }

    // The words of the protocol.
    static QString wordFor(Request request);

Q_SIGNALS:
    // A request from a later instance, delivered from the event loop.
    void requestReceived(SingleInstance::Request request);

private:
    void onNewConnection();
    void readRequests(QLocalSocket *socket);

    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_guarded = false;
    QLocalServer *m_server = nullptr;
};
