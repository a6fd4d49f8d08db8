// SPDX-License-Identifier: GPL-3.0-or-later

#include "eeg/vrpnbuttonhandler.h"
#include "eeg/vrpnbuttonremote.h"
#include "fakevrpnserver.h"
#include "recordinginjector.h"
#include "testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// One reported change with its time, comparable as a whole so that a test can check a list for
// content and order at once.
struct Change
{
    qint32 seconds, microseconds, button, state;
    bool operator==(const Change &other) const
    {
        return seconds == other.seconds && microseconds == other.microseconds && button == other.button
            && state == other.state;
    }
};

// userData must be the list given at registration and must outlive the remote. The tests declare
// the list first, so it is destroyed last.
void recordChange(void *userData, const VrpnTime &time, qint32 button, qint32 state)
{
    static_cast<QList<Change> *>(userData)->append({ time.seconds, time.microseconds, button, state });
}

using RecordingKeys = vektest::RecordingKeys;

void injectThrough(void *userData, const VrpnTime &, qint32 button, qint32 state)
{
    injectVrpnButton(*static_cast<RecordingKeys *>(userData), button, state);
}

// Short delays, so that retries happen within a test.
VrpnButtonRemote::Timings quickTimings()
{
    // The values lean on each other and on the tests. Several requests 150 ms apart fit in the 800
    // ms window before direct TCP is tried, and several pings fit in the silence limit. The 150
    // and 600 ms also appear in expected log texts as "0.15 s" and "0.6 s", so changing them here
    // means changing those too.
    VrpnButtonRemote::Timings timings;
    timings.retryInterval = 150;
    timings.connectTimeout = 1000;
    timings.requestInterval = 150;
    timings.requestWindow = 800;
    timings.handshakeTimeout = 600;
    timings.pingInterval = 100;
    timings.silenceLimit = 600;
    return timings;
}

QString deviceAt(quint16 port)
{
    return QStringLiteral("openvibe-vrpn_button@localhost:") + QString::number(port);
}

// A remote driven the way the program drives it: readyRead calls mainloop.
std::unique_ptr<VrpnButtonRemote> makeRemote(const QString &name, QList<Change> *changes)
{
    auto remote = std::make_unique<VrpnButtonRemote>(name, quickTimings());
    VrpnButtonRemote *raw = remote.get();
    // The lambda holds the plain pointer because the unique_ptr moves out to the caller; with the
    // remote as context too, the connection ends together with it.
    QObject::connect(raw, &VrpnButtonRemote::readyRead, raw, [raw] { raw->mainloop(); });
    if (changes)
        remote->registerChangeHandler(changes, recordChange);
    return remote;
}

int countLines(const QStringList &lines, const QString &text)
{
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int count = 0;
    for (const QString &line : lines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

// Standard error while alive.
class OutputCapture
{
public:
    OutputCapture()
    {
        m_file.open();
        // Flushed before the switch, so text buffered earlier goes to the real standard error and
        // not into the capture.
        std::fflush(stderr);
        m_savedErr = dup(STDERR_FILENO);
        // Switching the descriptor itself catches everything the process writes there, whether
        // through stdio or directly.
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // Runs before m_file is destroyed, so standard error no longer leads to the temporary file
    // when that is removed.
    ~OutputCapture() { restore(); }
    void restore()
    {
        // A second call does nothing, which lets a test restore early and the destructor still
        // call this.
        if (m_savedErr < 0)
            return;
        std::fflush(stderr);
        dup2(m_savedErr, STDERR_FILENO);
        close(m_savedErr);
        m_savedErr = -1;
    }
    QByteArray standardError()
    {
        std::fflush(stderr);
        // A second handle is used because m_file shares its position with the redirected
        // descriptor; rewinding that one would make later output overwrite the start.
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_savedErr = -1;
};

// The test server in a process of its own, so that it can end the way a crashed
// one does (SIGKILL) and leave the system to close its sockets.
class ServerProcess
{
public:
    ServerProcess()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            // One signal can bring several lines or part of one. Whole lines are taken and a
            // partial one waits for the next signal.
            while (m_process.canReadLine())
                lines << QString::fromLatin1(m_process.readLine().trimmed());
        });
    }
    ~ServerProcess() { kill(); }

    // Starts it and waits until it says whether it serves.
    bool start(quint16 port, const QStringList &options)
    {
        // Lines of an earlier run would otherwise decide serves() and port() for this one.
        lines.clear();
        m_process.start(QStringLiteral(VEK_VRPN_FAKE_SERVER), QStringList(QString::number(port)) + options);
        if (!m_process.waitForStarted(5000))
            return false;
        // True means that the process has spoken, which includes "broken"; whether it serves is
        // for serves() to tell.
        return QTest::qWaitFor([this] { return !lines.isEmpty(); }, 10000);
    }
    bool serves() const { return !lines.isEmpty() && lines.first().startsWith(QStringLiteral("port ")); }
    quint16 port() const { return serves() ? lines.first().mid(5).toUShort() : 0; }
    QByteArray errors() { return m_process.readAllStandardError(); }

    // One command, answered before it returns.
    bool command(const QByteArray &line)
    {
        // Answers to earlier commands stay in the list, so the count must grow: with 2 already
        // there, the third ends the wait.
        const auto answered = lines.count(QStringLiteral("ok"));
        m_process.write(line + '\n');
        return QTest::qWaitFor([&] { return lines.count(QStringLiteral("ok")) > answered; }, 5000);
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // QProcess::kill() sends SIGKILL, so no destructor runs in the server. Waiting for the end
        // makes sure that its sockets are closed before a test goes on to reuse the port.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QStringList lines; // what it printed

private:
    QProcess m_process;
};

using Reports = QList<QPair<int, int>>;

} // namespace

Q_DECLARE_METATYPE(QList<Change>)

class TestVrpnButtonRemote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesDeviceNames_data();
    void parsesDeviceNames();
    void connectsAndDeliversChanges_data();
    void connectsAndDeliversChanges();
    void deliversOnlyTheDevicesChanges();
    void turnsButtonsIntoKeys_data();
    void turnsButtonsIntoKeys();
    void reassemblesTheStream_data();
    void reassemblesTheStream();
    void checksTheServerVersion_data();
    void checksTheServerVersion();
    void dropsBrokenStreamsAndReconnects_data();
    void dropsBrokenStreamsAndReconnects();
    void comesBackAfterTheServerDies_data();
    void comesBackAfterTheServerDies();
    void testServerServesNobodyWhileItsPortIsHeld();
    void noticesASilentServer_data();
    void noticesASilentServer();
    void leavesASilentPeerForTheRealServer();
    void reportsAnAbsentServerOnce_data();
    void reportsAnAbsentServerOnce();
    void refusesCallbacksFromStrangers();
};

void TestVrpnButtonRemote::parsesDeviceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Without a port in the name, 3883 is expected.
    QTest::newRow("default port") << "openvibe-vrpn_button@localhost" << true << "openvibe-vrpn_button"
                                  << "localhost" << 3883;
    QTest::newRow("port") << "b@10.0.0.2:4000" << true << "b"
                          << "10.0.0.2" << 4000;
    QTest::newRow("bracketed IPv6") << "b@[::1]:3884" << true << "b"
                                    << "::1" << 3884;
    // The colons of an unbracketed IPv6 address must not be taken for a port separator: the whole
    // "fe80::1" is the host and the default port applies. A port needs the brackets of the row
    // above.
    QTest::newRow("bare IPv6") << "b@fe80::1" << true << "b"
                               << "fe80::1" << 3883;
    QTest::newRow("no at sign") << "openvibe-vrpn_button" << false << ""
                                << "" << 0;
    QTest::newRow("no device") << "@localhost" << false << ""
                               << "" << 0;
    QTest::newRow("no host") << "b@" << false << ""
                             << "" << 0;
    QTest::newRow("empty port") << "b@host:" << false << ""
                                << "" << 0;
    QTest::newRow("port 0") << "b@host:0" << false << ""
                            << "" << 0;
    // One more than a quint16 holds; cut down to 16 bits it would become 0.
    QTest::newRow("port too large") << "b@host:65536" << false << ""
                                    << "" << 0;
    QTest::newRow("port not a number") << "b@host:38a3" << false << ""
                                       << "" << 0;
    QTest::newRow("signed port") << "b@host:+3883" << false << ""
                                 << "" << 0;
    QTest::newRow("space in host") << "b@local host" << false << ""
                                   << "" << 0;
}

void TestVrpnButtonRemote::parsesDeviceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // The preset values show that a refused name leaves the outputs alone, not half filled in.
    QString device = QStringLiteral("untouched"), host = QStringLiteral("untouched");
    quint16 port = 1;
    QCOMPARE(VrpnButtonRemote::parseDeviceName(name, &device, &host, &port), valid);
    if (valid) {
        QTEST(device, "device");
        QTEST(host, "host");
        QTEST(int(port), "port");
    } else {
        QCOMPARE(device, QStringLiteral("untouched"));
        QCOMPARE(port, quint16(1));
    }
}

void TestVrpnButtonRemote::connectsAndDeliversChanges_data()
{
    QTest::addColumn<bool>("callBacks");
    QTest::newRow("UDP connection request") << true;
    QTest::newRow("direct TCP when requests get no call-back") << false;
}

void TestVrpnButtonRemote::connectsAndDeliversChanges()
{
    QFETCH(bool, callBacks);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    server.answerRequests = callBacks;
    QVERIFY(server.start());

    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    // Made after the remote but still in time for the first signal, as the connection completes
    // while QTRY_VERIFY below runs the event loop.
    QSignalSpy connected(remote.get(), &VrpnButtonRemote::connectionChanged);
    QTRY_VERIFY(remote->isConnected());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toBool(), true);

    // Requests come first in both cases, naming a listening port of the client.
    QVERIFY(!server.requests.isEmpty());
    static const QRegularExpression request(QStringLiteral("^127\\.0\\.0\\.1 (\\d+)$"));
    const QByteArray datagram = server.requests.first();
    // The text on the wire ends with a zero byte, which is cut off before matching because the
    // pattern is anchored at the end.
    QVERIFY(datagram.endsWith('\0'));
    const auto match = request.match(QString::fromLatin1(datagram.chopped(1)));
    QVERIFY2(match.hasMatch(), datagram.constData());
    if (callBacks) {
        // The server called back from a port of its own: its listening port is free.
        QCOMPARE(match.captured(1).toUShort(), server.client()->peerPort());
        QVERIFY(server.client()->localPort() != server.port());
    } else {
        // An accepted connection keeps the listener's port at the server's end, which tells this
        // way apart from a call-back.
        QCOMPARE(server.client()->localPort(), server.port());
        QVERIFY(server.requests.size() >= 2); // repeated before giving up on them
    }

    // Our cookie, then our sender and ping type named, then pings answered.
    QByteArray cookie = "vrpn: ver. 07.38  0";
    // Spelled out here rather than taken from goodCookie(), so that a mistake in the helper cannot
    // hide one in the client. The 19 characters are filled up to 24.
    cookie.append(24 - cookie.size(), '\0');
    QTRY_COMPARE(server.clientCookie, cookie);
    QTRY_VERIFY(server.pings >= 1);
    // The client numbers its senders and its types separately, both from 0, so id 0 means
    // something different in each map.
    QCOMPARE(server.clientSenders.value(0), QByteArray("openvibe-vrpn_button"));
    QCOMPARE(server.clientTypes.value(0), QByteArray("vrpn_Base ping_message"));
    for (const FakeVrpnServer::Message &message : std::as_const(server.clientMessages))
        QVERIFY(message.length >= 24);

    // Times with distinct seconds and microseconds show that the sender's stamp is passed on
    // unchanged, not replaced by the time of arrival.
    server.sendChange(2, 1, 1700000000, 250000);
    server.sendChange(2, 0, 1700000001, 5);
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0), (Change { 1700000000, 250000, 2, 1 }));
    QCOMPARE(changes.at(1), (Change { 1700000001, 5, 2, 0 }));

    // The exact list also proves that the direct way is not logged as a failure while the
    // unanswered requests run out.
    QCOMPARE(env.logLines().filter(QStringLiteral("VRPN device")),
        QStringList(
            QStringLiteral("INFO: VRPN device ") + deviceAt(server.port()) + QStringLiteral(" connected")));
    QCOMPARE(server.connections, 1);
}

void TestVrpnButtonRemote::deliversOnlyTheDevicesChanges()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    QTRY_VERIFY(remote->isConnected());

    // Cutting off the 24-byte header leaves the 8 bytes for button 4 and state 1, which are then
    // sent under other headers. The payload is valid each time, so only sender and type can be the
    // reason to ignore it.
    QByteArray payload = FakeVrpnServer::change(4, 1).mid(24);
    // Another sender, an unknown sender, an unknown type, the states message.
    server.send(
        FakeVrpnServer::encode(1, 0, FakeVrpnServer::OtherSender, FakeVrpnServer::ChangeType, payload));
    server.send(FakeVrpnServer::encode(1, 0, 9, FakeVrpnServer::ChangeType, payload));
    server.send(FakeVrpnServer::encode(1, 0, FakeVrpnServer::DeviceSender, 11, payload));
    server.send(
        FakeVrpnServer::encode(1, 0, FakeVrpnServer::DeviceSender, FakeVrpnServer::StatesType, payload));
    // The device renamed: its id no longer means the device...
    server.send(FakeVrpnServer::describe(-1, FakeVrpnServer::DeviceSender, "openvibe-vrpn_button2"));
    // Sent under id 3, which now names another device, so this press has to be ignored.
    server.sendChange(1, 1);
    // ...until a new id is given to its name.
    server.send(FakeVrpnServer::describe(-1, 6, "openvibe-vrpn_button"));
    server.send(
        FakeVrpnServer::encode(1, 0, 6, FakeVrpnServer::ChangeType, FakeVrpnServer::change(3, 1).mid(24)));
    // TCP keeps the order, so if any earlier message had been delivered, the first change would
    // not be button 3.
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).button, 3);
    // Leaves time for a change that should not come, since the wait above ends as soon as there is
    // one.
    QTest::qWait(100);
    QCOMPARE(changes.size(), 1);
    QVERIFY(remote->isConnected());
}

void TestVrpnButtonRemote::turnsButtonsIntoKeys_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("debugLines");
    QTest::addColumn<int>("invalidLines");

    // Both reports are logged but only the press makes a key, hence two debug lines for one key.
    QTest::newRow("press and release of 2")
        << Reports { { 2, 1 }, { 2, 0 } } << QList<int> { 0x0D } << QStringList { "2", "2" } << 0;
    // An out-of-range button still gets its debug line, then a warning in place of a key.
    QTest::newRow("button 7") << Reports { { 7, 1 } } << QList<int> {} << QStringList { "7" } << 1;
    QTest::newRow("two presses of 0")
        << Reports { { 0, 1 }, { 0, 1 } } << QList<int> { 0x27, 0x27 } << QStringList { "0", "0" } << 0;
    QTest::newRow("every button") << Reports { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }
                                  << QList<int> { 0x27, 0x28, 0x0D, 0x26, 0x25 }
                                  << QStringList { "0", "1", "2", "3", "4" } << 0;
    // The release of 5 counts as invalid too: the button's range matters whatever the state, so
    // two warnings are expected.
    QTest::newRow("negative, and a release of 5")
        << Reports { { -1, 1 }, { 5, 0 } } << QList<int> {} << QStringList { "-1", "5" } << 2;
    // With valid buttons, states 2 and -1 give neither a key nor a warning; only 1 is a press.
    QTest::newRow("a state that is not a press")
        << Reports { { 1, 2 }, { 3, -1 } } << QList<int> {} << QStringList { "1", "3" } << 0;
}

// Through the server, the remote and the handler, into a recording injector.
void TestVrpnButtonRemote::turnsButtonsIntoKeys()
{
    QFETCH(Reports, reports);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    RecordingKeys injector;
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    // Registered beside the recorder, not instead of it: each change goes to both, and the
    // recorder tells when all have arrived.
    remote->registerChangeHandler(&injector, injectThrough);
    QTRY_VERIFY(remote->isConnected());

    // Each report's number is a debug line of the log.
    QLoggingCategory::setFilterRules(QStringLiteral("vek.eeg.debug=true"));
    OutputCapture capture;
    for (const auto &report : reports)
        server.sendChange(report.first, report.second);
    QTRY_COMPARE(changes.size(), reports.size());
    // Time for surplus reports to show before the output is read.
    QTest::qWait(50);
    const QByteArray standardError = capture.standardError();
    capture.restore();
    QLoggingCategory::setFilterRules(QString());

    // Matches lines that hold nothing but a number, with an optional minus for the row with button
    // -1, so other debug lines do not count.
    static const QRegularExpression buttonLine(QStringLiteral("^DEBUG: (-?\\d+)$"));
    QStringList debug;
    for (const QString &line : env.logLines()) {
        const QRegularExpressionMatch match = buttonLine.match(line);
        if (match.hasMatch())
            debug << match.captured(1);
    }
    const QString invalid = QStringLiteral("WARNING: ") + QLatin1String(kInvalidKeyMessage);
    QTEST(injector.keys, "keys");
    QTEST(debug, "debugLines");
    QTEST(int(env.logLines().count(invalid)), "invalidLines");
    // The warning is expected equally often in the log and on standard error. The newline in the
    // search makes sure that the line ends right after the text.
    QTEST(int(standardError.count(invalid.toLatin1() + '\n')), "invalidLines");
}

void TestVrpnButtonRemote::reassemblesTheStream_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("one byte at a time") << 1;
    // Messages are multiples of 8 bytes long, so cuts every 5 bytes fall at shifting places,
    // inside headers as well as payloads.
    QTest::newRow("5 bytes") << 5;
    // The 24-byte header and 3 bytes more, so the first cut falls inside a payload.
    QTest::newRow("header and a bit") << 27;
    QTest::newRow("everything at once") << 0;
}

void TestVrpnButtonRemote::reassemblesTheStream()
{
    QFETCH(int, chunk);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    // Held back so that the descriptions travel in the divided stream below. The remote therefore
    // has to count as connected on the cookie alone.
    server.sendDescriptionsOnConnect = false;
    server.answerPings = false; // a pong would land inside a split message
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    QTRY_VERIFY(remote->isConnected());

    QByteArray stream = server.descriptions();
    QList<Change> expected;
    for (int i = 0; i < 6; ++i) {
        // The time differs in every message, so one lost, doubled or swapped would show. The last,
        // i = 5, is button 0, state 1 at 105 s and 5 microseconds.
        stream += FakeVrpnServer::change(i % 5, i % 2, 100 + i, i);
        expected << Change { 100 + i, i, i % 5, i % 2 };
    }
    if (chunk == 0) {
        server.send(stream);
    } else {
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            server.send(stream.mid(at, chunk));
            // Pushes the piece out, and the short wait then runs the event loop so that the remote
            // can read it. Without both, the pieces would tend to arrive joined together.
            server.client()->waitForBytesWritten(100);
            QTest::qWait(1);
        }
    }
    QTRY_COMPARE(changes, expected);
}

void TestVrpnButtonRemote::checksTheServerVersion_data()
{
    QTest::addColumn<QByteArray>("cookie");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("logged");

    QTest::newRow("same version") << FakeVrpnServer::goodCookie("38") << true << QString();
    // A different minor version is accepted but must be mentioned in the log.
    QTest::newRow("older minor") << FakeVrpnServer::goodCookie("35") << true
                                 << "the server speaks VRPN 07.35, this client 07.38";
    // The size is given because the text contains zero bytes, at the first of which the array
    // would otherwise end: 19 characters and 5 zeros make 24.
    QTest::newRow("newer minor, other logging mode")
        << QByteArray("vrpn: ver. 07.40  1\0\0\0\0\0", 24) << true << "the server speaks VRPN 07.40";
    QByteArray major = FakeVrpnServer::goodCookie("38");
    // Index 12 is the second digit of the major version, after the 11 characters of "vrpn: ver. "
    // and the 0, so 07.38 becomes 08.38.
    major[12] = '8';
    QTest::newRow("other major") << major << false << "vrpn: ver. 08.38";
    // The first line alone fills the 24 bytes of a cookie, so the peer is refused for what it says
    // and not for a cookie that never completes.
    QTest::newRow("not VRPN") << QByteArray("HTTP/1.0 400 Bad Request\r\n\r\n") << false
                              << "not a VRPN server or an incompatible version";
}

void TestVrpnButtonRemote::checksTheServerVersion()
{
    QFETCH(QByteArray, cookie);
    QFETCH(bool, accepted);
    QFETCH(QString, logged);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    server.cookie = cookie;
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);

    if (accepted) {
        QTRY_VERIFY(remote->isConnected());
        server.sendChange(3, 1);
        QTRY_COMPARE(changes.size(), 1);
    } else {
        // Refused and tried again, and said once.
        QTRY_VERIFY(server.connections >= 3);
        // Shows that the client itself closes a connection it refuses, and does not leave it open
        // beside the next attempt.
        QTRY_VERIFY(server.clientsClosed >= 2);
        QVERIFY(!remote->isConnected());
        // A press sent in spite of the refusal must not get through.
        server.sendChange(3, 1);
        QTest::qWait(50);
        QVERIFY(changes.isEmpty());
        const QStringList lines = env.logLines();
        QCOMPARE(countLines(lines, QStringLiteral(" refused: ")), 1);
        QCOMPARE(countLines(lines, QStringLiteral(" connected")), 0);
    }
    if (!logged.isEmpty())
        QVERIFY2(env.logContains(logged), qPrintable(env.logLines().join('\n')));
}

void TestVrpnButtonRemote::dropsBrokenStreamsAndReconnects_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QString>("reason");

    // A change has a length of 32, stored big-endian as 00 00 00 20, and the rows alter single
    // bytes of it. Byte 3 set to 16 makes the length 16. Byte 0 set to 7f makes it 0x7f000020,
    // which is 2130706464.
    QByteArray shortLength = FakeVrpnServer::change(1, 1);
    shortLength[3] = 16;
    QByteArray huge = FakeVrpnServer::change(1, 1);
    huge[0] = 0x7f;
    QByteArray negative = FakeVrpnServer::change(1, 1);
    // 0xff000020 is negative as a signed number. The expected text gives it unsigned, 4278190112,
    // so it falls under "too large" and not "too short".
    negative[0] = char(0xff);
    QTest::newRow("length shorter than a header")
        << shortLength << "message length 16 shorter than its header";
    QTest::newRow("huge length") << huge << "message length 2130706464 too large";
    QTest::newRow("negative length") << negative << "message length 4278190112 too large";
    // The header is whole but 6 of the 8 payload bytes are there, so the client has to wait for
    // more until the close ends it.
    QTest::newRow("truncated, then closed")
        << FakeVrpnServer::change(1, 1).left(30) << "the server closed the connection";
    // Empty garbage marks the row in which the fault is the missing cookie, not something sent
    // after it.
    QTest::newRow("no cookie") << QByteArray() << "no VRPN cookie within";
}

void TestVrpnButtonRemote::dropsBrokenStreamsAndReconnects()
{
    QFETCH(QByteArray, garbage);
    QFETCH(QString, reason);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    const bool handshake = garbage.isEmpty();
    // The descriptions must go too, or their first 24 bytes would be read as the cookie and
    // refused for their content instead of the timeout.
    if (handshake) {
        server.cookie.clear();
        server.sendDescriptionsOnConnect = false;
    }
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);

    if (!handshake) {
        QTRY_VERIFY(remote->isConnected());
        server.send(garbage);
        if (reason.contains(QStringLiteral("closed")))
            server.dropClient();
        QTRY_VERIFY(!remote->isConnected());
        QTRY_VERIFY(env.logContains(QStringLiteral(" lost: ") + reason));
    } else {
        QTRY_VERIFY(env.logContains(QStringLiteral(" refused: ") + reason));
        // takeClient() sends whatever cookie is set at that moment, so the next retry meets a
        // proper server without a restart.
        server.cookie = FakeVrpnServer::goodCookie("38");
        server.sendDescriptionsOnConnect = true;
    }
    // Nothing from a damaged message may be reported, not even from the one whose button had
    // arrived before the cut.
    QVERIFY(changes.isEmpty());

    // The next attempt works and presses arrive again.
    QTRY_VERIFY(remote->isConnected());
    server.sendChange(4, 1);
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).button, 4);
}

void TestVrpnButtonRemote::comesBackAfterTheServerDies_data()
{
    QTest::addColumn<bool>("callBacks");
    QTest::addColumn<int>("pause"); // milliseconds between the death and the restart

    QTest::newRow("call-back, restarted at once") << true << 0;
    // With retries every 150 ms, a second without a server makes several attempts fail before the
    // new one is there.
    QTest::newRow("call-back, restarted after a few retries") << true << 1000;
    QTest::newRow("direct, restarted at once") << false << 0;
}

// The server process is killed while connected, so that the system closes its
// sockets and keeps the ports of its connections busy for a while; a server
// restarted on the same port must still be served, and serve us.
void TestVrpnButtonRemote::comesBackAfterTheServerDies()
{
    QFETCH(bool, callBacks);
    QFETCH(int, pause);
    vektest::IsolatedEnvironment env;
    const QStringList options = callBacks ? QStringList() : QStringList(QStringLiteral("--no-call-backs"));
    ServerProcess server;
    // The first server picks a free port; the second is then given the same number, as the remote
    // keeps to the one in its name.
    QVERIFY(server.start(0, options));
    QVERIFY(server.serves());
    const quint16 port = server.port();
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(port), &changes);
    QSignalSpy connection(remote.get(), &VrpnButtonRemote::connectionChanged);
    QTRY_VERIFY_WITH_TIMEOUT(remote->isConnected(), 10000);
    QVERIFY(server.command("press 0"));
    QTRY_COMPARE(changes.size(), 1);

    // A press written just before the server dies still arrives.
    QVERIFY(server.command("press 1"));
    // The command above was answered after the press had been written and flushed, so the system
    // already holds it and delivers it although the process is gone.
    server.kill();
    if (!callBacks) {
        // The server's listening port held the connection: it is free again once
        // our end is gone.
        QTRY_VERIFY(!remote->isConnected());
    }
    QTest::qWait(pause);
    ServerProcess restarted;
    QVERIFY(restarted.start(port, options));
    // Waited for by hand, unlike elsewhere, so that a failure can show what the restarted server
    // printed.
    const bool back = QTest::qWaitFor([&] { return remote->isConnected(); }, 10000);
    QVERIFY2(back, qPrintable(restarted.lines.join(' ') + ": " + restarted.errors()));
    // Still 2: the press sent just before the kill arrived once, and reconnecting added none.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(1).button, 1);
    QVERIFY(restarted.command("press 3"));
    QTRY_COMPARE(changes.size(), 3);
    QCOMPARE(changes.at(2).button, 3);

    // Lost and connected again, each said once, whatever the retries in between.
    const QStringList lines = env.logLines();
    QCOMPARE(
        countLines(lines, QStringLiteral(" lost: the server closed the connection; retrying every 0.15 s")),
        1);
    QCOMPARE(countLines(lines, QStringLiteral(" connected")), 2);
    // Connected, lost, connected: a line for any failed retry would make it more. The signal count
    // below follows the same three steps.
    QCOMPARE(countLines(lines, QStringLiteral("VRPN device")), 3);
    QCOMPARE(connection.count(), 3);
}

// The test server is as strict as the real ones: a server that died while a
// direct connection (closed by its client) ended on its port leaves that port
// busy, and a server started there meanwhile serves nobody, which it says once.
void TestVrpnButtonRemote::testServerServesNobodyWhileItsPortIsHeld()
{
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto server = std::make_unique<FakeVrpnServer>();
    QVERIFY(server->start());
    const quint16 port = server->port();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QTRY_VERIFY(server->hasClient());
    QTRY_VERIFY(client.bytesAvailable() >= 24); // all read: its close is a FIN, not a reset

    // The destructor closes the server's end of the connection first. The end that closes first
    // stays in TIME_WAIT for a while, and without address reuse this blocks a new bind to the
    // port.
    server.reset();
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);

    OutputCapture capture;
    FakeVrpnServer restarted;
    QVERIFY(!restarted.start(port));
    QVERIFY(restarted.isBroken());
    // A broken server refuses at once without trying to bind, so the message is not printed again
    // and the count below stays 1.
    QVERIFY(!restarted.start(port));
    const QByteArray errors = capture.standardError();
    capture.restore();
    QCOMPARE(errors.count("serving nobody"), 1);
    QVERIFY2(errors.contains("TCP port " + QByteArray::number(port)), errors.constData());

    // Neither way gets an answer.
    QTcpSocket direct;
    direct.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!direct.waitForConnected(2000));
    QTcpServer callBack;
    // A real listener stands behind the request, so that a missing call-back can only be the
    // server's doing.
    QVERIFY(callBack.listen(QHostAddress::LocalHost));
    QUdpSocket requests;
    requests.writeDatagram(
        "127.0.0.1 " + QByteArray::number(callBack.serverPort()) + '\0', QHostAddress::LocalHost, port);
    QVERIFY(!callBack.waitForNewConnection(500));
    QVERIFY(restarted.requests.isEmpty());
}

void TestVrpnButtonRemote::noticesASilentServer_data()
{
    QTest::addColumn<bool>("answersPings");
    // A host that vanishes without closing anything: the socket stays open and silent.
    QTest::newRow("answered pings, then hangs") << true;
    // A peer that takes the connection and never says a word after its cookie
    // (a hung server, a stranger on the port): no pong was ever seen.
    QTest::newRow("never answers a ping") << false;
}

void TestVrpnButtonRemote::noticesASilentServer()
{
    QFETCH(bool, answersPings);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    server.answerPings = answersPings;
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    QTRY_VERIFY(remote->isConnected());
    // The second ping shows that the connection outlives the first exchange. In the first row it
    // also means that a pong was sent before the server goes mute.
    QTRY_VERIFY(server.pings >= 2);
    if (answersPings)
        server.mute();

    QTRY_VERIFY(env.logContains(QStringLiteral(" lost: no answer from the server for 0.6 s")));
    // A new client lifts the mute, so in the first row the new connection lasts. In the second the
    // server still ignores pings, and the press below has to arrive before the next silence limit
    // ends that connection as well.
    QTRY_VERIFY(server.connections >= 2);
    QTRY_VERIFY(remote->isConnected());
    server.sendChange(2, 1);
    QTRY_COMPARE(changes.size(), 1);
}

// A peer that hangs with the connection while the real server comes back on its
// port: the silence ends the hung connection, and the real server is served.
void TestVrpnButtonRemote::leavesASilentPeerForTheRealServer()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer silent;
    silent.answerPings = false;
    QVERIFY(silent.start());
    const quint16 port = silent.port();
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(port), &changes);
    QTRY_VERIFY(remote->isConnected());
    QCOMPARE(silent.connections, 1);

    // Frees the port but keeps the client. The second server can bind it because the first reached
    // the remote by a call-back, from a port of its own; a direct connection would still occupy
    // the number.
    silent.stopListening();
    QVERIFY(silent.hasClient());
    FakeVrpnServer real;
    QVERIFY(real.start(port));
    QTRY_VERIFY_WITH_TIMEOUT(real.hasClient(), 10000);
    QTRY_VERIFY(remote->isConnected());
    // The remote must also close the hung connection, not just open another beside it.
    QTRY_COMPARE(silent.clientsClosed, 1);
    real.sendChange(4, 1);
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.first().button, 4);
}

void TestVrpnButtonRemote::reportsAnAbsentServerOnce_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nobody listening") << "localhost:1"
                                      << "no server answers at localhost:1";
    // Names under .invalid are reserved and do not resolve, so the lookup fails on any network.
    QTest::newRow("unknown host") << "no-such-host.invalid"
                                  << "host no-such-host.invalid not found";
}

void TestVrpnButtonRemote::reportsAnAbsentServerOnce()
{
    QFETCH(QString, host);
    QFETCH(QString, reason);
    vektest::IsolatedEnvironment env;
    auto remote = makeRemote(QStringLiteral("openvibe-vrpn_button@") + host, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(env.logContains(reason), 10000);
    // A request window of 800 ms and a retry delay of 150 ms make a cycle of about a second, so
    // more than one failure falls within the wait.
    QTest::qWait(2500); // a couple of full cycles
    const QStringList lines = env.logLines();
    // No other line about the device may appear, whatever its wording; the next check then fixes
    // the wording of the one there is.
    QCOMPARE(countLines(lines, QStringLiteral("VRPN device")), 1);
    QCOMPARE(countLines(lines, QStringLiteral(" not reachable: ") + reason), 1);
    QVERIFY(!remote->isConnected());
}

void TestVrpnButtonRemote::refusesCallbacksFromStrangers()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    // With direct connections off, the call-back is the one way in; otherwise the remote would
    // connect by TCP and hide the refusal.
    server.acceptDirect = false;
    server.callbackFrom = QHostAddress(QStringLiteral("127.0.0.2"));
    QVERIFY(server.start());
    QList<Change> changes;
    auto remote = makeRemote(deviceAt(server.port()), &changes);
    QTRY_VERIFY(
        env.logContains(QStringLiteral("refused a connection from 127.0.0.2, which is not the server")));
    QVERIFY(!remote->isConnected());

    // The real server calling back is taken.
    server.callbackFrom = QHostAddress::LocalHost;
    // The source address is read again for each call-back, so the server does not have to restart.
    // The remote has to go on asking after a refusal for this to succeed.
    QTRY_VERIFY_WITH_TIMEOUT(remote->isConnected(), 10000);
}

QTEST_GUILESS_MAIN(TestVrpnButtonRemote)
#include "tst_vrpnbuttonremote.moc"
