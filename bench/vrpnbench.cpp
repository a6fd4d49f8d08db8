// SPDX-License-Identifier: GPL-3.0-or-later
// CPU cost of the EEG button remote while VEK idles, the delay from a button
// change written by a server to the change handler, and the time to be served
// again by a server killed and restarted at once on its port.
//
//   vrpn_bench                   runs everything and prints the figures
//   vrpn_bench --serve [PORT]    (internal) a silent VRPN server in a child process
#include "../tests/eeg/fakevrpnserver.h"
#include "eeg/vrpnbuttonremote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int IdleSeconds = 10;
constexpr int Presses = 200;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long contextSwitches()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The clock every process of the host shares.
qint64 monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, milliseconds - int(timer.elapsed()));
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Idle
{
    double cpu;
    long switches;
};

// CPU time of this process over the given time with only the event loop running.
Idle measureIdle(int seconds)
{
    const double cpu = cpuSeconds();
    const long switches = contextSwitches();
    runFor(seconds * 1000);
    return { cpuSeconds() - cpu, contextSwitches() - switches };
}

void printIdle(const char *what, const Idle &idle, int seconds)
{
    std::printf("%-44s %8.1f ms CPU in %d s (%5.2f %% of a core), %ld wake-ups\n", what, idle.cpu * 1000.0,
        seconds, idle.cpu * 100.0 / seconds, idle.switches);
}

std::vector<qint64> g_latencies;

void recordLatency(void *, const VrpnTime &time, qint32, qint32)
{
    const qint64 sent = qint64(time.seconds) * 1000000 + time.microseconds;
    g_latencies.push_back(monotonicMicroseconds() - sent);
}

// Child: a VRPN server that answers pings and, on "go" from standard input,
// writes Presses changes 20 ms apart stamped with the shared monotonic clock.
int serve(quint16 port)
{
    FakeVrpnServer server;
    if (!server.start(port)) {
        std::printf("broken\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("port %u\n", server.port());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTimer presses;
    int sent = 0;
    QObject::connect(&presses, &QTimer::timeout, [&] {
        const qint64 now = monotonicMicroseconds();
        server.sendChange(2, (sent + 1) % 2, qint32(now / 1000000), qint32(now % 1000000));
        if (++sent == Presses)
            presses.stop();
    });
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t got = read(STDIN_FILENO, line, sizeof line);
        if (got <= 0)
            QCoreApplication::quit();
        else
            presses.start(20);
    });
    return QCoreApplication::exec();
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QStringLiteral("--serve"))
        return serve(arguments.value(2).toUShort());

    std::printf(
        "VRPN button remote, %d s idle per figure (this process only; the server runs apart)\n", IdleSeconds);

    // Baseline: the event loop alone.
    printIdle("event loop alone", measureIdle(IdleSeconds), IdleSeconds);

    // Connected to a silent server in another process.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--serve") });
    if (!server.waitForStarted() || !server.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QByteArray portLine = server.readLine().trimmed();
    const quint16 port = portLine.mid(5).toUShort();
    {
        VrpnButtonRemote remote(QStringLiteral("openvibe-vrpn_button@localhost:") + QString::number(port));
        QObject::connect(&remote, &VrpnButtonRemote::readyRead, &remote, &VrpnButtonRemote::mainloop);
        remote.registerChangeHandler(nullptr, recordLatency);
        QElapsedTimer waiting;
        waiting.start();
        while (!remote.isConnected() && waiting.elapsed() < 10000)
            spin(50);
        if (!remote.isConnected()) {
            std::fprintf(stderr, "could not connect to the server\n");
            return 1;
        }
        runFor(500);
        printIdle("connected to a silent server", measureIdle(IdleSeconds), IdleSeconds);

        // Delay from the server's write to the handler.
        g_latencies.clear();
        server.write("go\n");
        QElapsedTimer deadline;
        deadline.start();
        while (g_latencies.size() < size_t(Presses) && deadline.elapsed() < 30000)
            spin(50);
        std::sort(g_latencies.begin(), g_latencies.end());
        if (g_latencies.empty()) {
            std::fprintf(stderr, "no change arrived\n");
            return 1;
        }
        auto at = [](double q) { return g_latencies[size_t(q * double(g_latencies.size() - 1))]; };
        std::printf("%-44s %zu changes: min %lld us, median %lld us, 99th %lld us, max %lld us\n",
            "server write -> change handler", g_latencies.size(), at(0.0), at(0.5), at(0.99), at(1.0));

        // For comparison: the same remote polled by a zero-interval timer.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &remote, &VrpnButtonRemote::mainloop);
        poll.start(0);
        const int pollSeconds = 2;
        printIdle("same, plus a zero-interval poll timer", measureIdle(pollSeconds), pollSeconds);
        poll.stop();

        // The server dies as a crashed one does and another starts at once on its
        // port, while the event loop runs on.
        QElapsedTimer sinceDeath;
        qint64 lossNoticed = -1, connectedAgain = -1;
        QObject::connect(&remote, &VrpnButtonRemote::connectionChanged,
            [&](bool connected) { (connected ? connectedAgain : lossNoticed) = sinceDeath.elapsed(); });
        server.kill();
        server.waitForFinished(3000);
        sinceDeath.start();
        server.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--serve"), QString::number(port) });
        while (connectedAgain < 0 && sinceDeath.elapsed() < 30000)
            spin(10);
        if (connectedAgain < 0) {
            std::fprintf(
                stderr, "not connected again to the restarted server: %s\n", server.readAll().constData());
            return 1;
        }
        std::printf("%-44s %.2f s after its death (loss noticed after %lld ms; retry interval 3 s)\n",
            "server killed, restarted at once: connected", double(connectedAgain) / 1000.0, lossNoticed);
    }
    server.closeWriteChannel();
    server.waitForFinished(3000);

    // No server at all: retries only.
    {
        VrpnButtonRemote remote(
            QStringLiteral("openvibe-vrpn_button@localhost:") + QString::number(unusedPort()));
        QObject::connect(&remote, &VrpnButtonRemote::readyRead, &remote, &VrpnButtonRemote::mainloop);
        runFor(200);
        printIdle("no server (retrying every 3 s)", measureIdle(IdleSeconds), IdleSeconds);
    }
    return 0;
}
