// A VRPN button server for the end-to-end run, driven by lines on standard input:
//   press N | release N   a change of button N
//   stop                  close the listeners and the connection
//   start                 listen again on the same port
//   quit
// It prints "port P" once listening, and "ok" after each command.
#include "../app/fakevrpnserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FakeVrpnServer server;
    const quint16 wanted = argc > 1 ? QByteArray(argv[1]).toUShort() : 0;
    if (!server.start(wanted)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const quint16 port = server.port();
    std::printf("port %u\n", port);
    std::fflush(stdout);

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
            else if (command == "stop")
                server.stop();
            else if (command == "start")
                server.start(port);
            else if (command == "quit")
                QCoreApplication::quit();
            std::printf("ok\n");
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}
