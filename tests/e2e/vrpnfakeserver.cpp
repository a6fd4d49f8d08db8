// SPDX-License-Identifier: GPL-3.0-or-later
// A VRPN button server in a process of its own, for tests that end it the way a
// crash does (SIGKILL) and start another one on the same port.
//
//   vrpn_fake_server [PORT] [--no-call-backs] [--silent]
//
// It prints "port P" once serving, or "broken" when a socket could not be bound
// (then it runs on and serves nobody, as the real servers do), and "client" for
// each client taken. --silent: it never answers a ping (a peer that takes the
// connection and then says nothing). Lines on standard input drive it:
//   press N | release N   a change of button N
//   flood N RATE MS       RATE presses (and releases) of button N a second for
//                         MS milliseconds; "flooded P" once P presses are sent
//   unlisten              closes the listening sockets, keeps the client
//   quit
// and each command is answered by "ok".
#include "../eeg/fakevrpnserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    FakeVrpnServer server;
    server.answerRequests = !arguments.removeAll(QStringLiteral("--no-call-backs"));
    server.answerPings = !arguments.removeAll(QStringLiteral("--silent"));
    const quint16 wanted = arguments.value(0).toUShort();
    if (server.start(wanted))
        std::printf("port %u\n", server.port());
    else
        std::printf("broken\n");
    std::fflush(stdout);
    QObject::connect(&server, &FakeVrpnServer::clientTaken, [] {
        std::printf("client\n");
        std::fflush(stdout);
    });
    QObject::connect(&server, &FakeVrpnServer::floodEnded, [](qint64 presses) {
        std::printf("flooded %lld\n", static_cast<long long>(presses));
        std::fflush(stdout);
    });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            pending.remove(0, end + 1);
            const QByteArray command = words.value(0);
            if (command == "press" || command == "release")
                server.sendChange(words.value(1).toInt(), command == "press" ? 1 : 0);
            else if (command == "flood")
                server.flood(words.value(1).toInt(), words.value(2).toInt(), words.value(3).toInt());
            else if (command == "unlisten")
                server.stopListening();
            else if (command == "quit")
                QCoreApplication::quit();
            std::printf("ok\n");
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}
