// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/actionqueue.h"
#include "app/maincontroller.h"
#include "app/queuedkeyinjector.h"
#include "eeg/eegbridge.h"
#include "eeg/vrpnbuttonremote.h"
#include "fakevrpnserver.h"
#include "navigation/abstractscene.h"
#include "recordinginjector.h"
#include "testsupport.h"

#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
QList<VrpnButtonRemote *> remotesOf(MainController &controller)
{
    return controller.findChildren<VrpnButtonRemote *>();
}

// The keys the bridge types for the buttons 0 to 4.
constexpr int kRight = 0x27, kDown = 0x28, kReturn = 0x0D, kUp = 0x26, kLeft = 0x25;

// Sends changes written "press N" or "release N".
void sendChanges(FakeVrpnServer &server, const QStringList &changes)
{
    for (const QString &change : changes) {
        const QStringList words = change.split(QLatin1Char(' '));
        server.sendChange(words.at(1).toInt(), words.at(0) == QLatin1String("press") ? 1 : 0);
    }
}

// A bridge to the server, connected.
std::unique_ptr<EegBridge> connectedBridge(FakeVrpnServer &server, vektest::RecordingKeys &injector)
{
    auto bridge = std::make_unique<EegBridge>(QStringLiteral("localhost:%1").arg(server.port()), injector);
    if (!QTest::qWaitFor([&] { return bridge->remote()->isConnected(); }, 10000))
        return nullptr;
    return bridge;
}
} // namespace

// The EEG button bridge: on its own against a test server, and as the controller
// sets it up at the first navigation start.
class TestEegBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceNameFromTheSettings_data();
    void deviceNameFromTheSettings();
    void oneRemoteAcrossInitialisations();
    void bridgeTypesPresses_data();
    void bridgeTypesPresses();
    void deletedBridgeTypesNothingMore();
    void bridgeComesBackAfterTheServerRestarts();
    void floodIsBoundedAndCounted();
};

void TestEegBridge::deviceNameFromTheSettings_data()
{
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QString>("device");
    QTest::newRow("missing") << QVariant() << "openvibe-vrpn_button@localhost";
    QTest::newRow("empty") << QVariant(QString()) << "openvibe-vrpn_button@localhost";
    QTest::newRow("host") << QVariant("bci-station") << "openvibe-vrpn_button@bci-station";
    QTest::newRow("host and port, spaces around")
        << QVariant(" 10.1.2.3:3884 ") << "openvibe-vrpn_button@10.1.2.3:3884";
}

void TestEegBridge::deviceNameFromTheSettings()
{
    QFETCH(QVariant, host);
    vektest::IsolatedEnvironment env;
    if (host.isValid())
        vektest::setSetting(QStringLiteral("eeg/host"), host);
    MainController controller;
    QVERIFY(remotesOf(controller).isEmpty()); // nothing before the first start
    controller.startNavigation();
    QCOMPARE(remotesOf(controller).size(), 1);
    QTEST(remotesOf(controller).first()->deviceName(), "device");
    controller.stopNavigation();
}

void TestEegBridge::oneRemoteAcrossInitialisations()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    vektest::setSetting(QStringLiteral("eeg/host"), QStringLiteral("localhost:%1").arg(server.port()));
    MainController controller;

    controller.startNavigation();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasClient(), 10000);
    QTRY_VERIFY(remotesOf(controller).first()->isConnected());

    // Every scene popped: the next start initialises again, and keeps the remote.
    while (!controller.sceneStack().scenes().isEmpty())
        controller.sceneStack().popScene();
    controller.stopNavigation();
    controller.startNavigation();
    QCOMPARE(env.logLines().filter(QLatin1String(MainController::kInitialisedMessage)).size(), 2);
    QCOMPARE(remotesOf(controller).size(), 1);
    QTest::qWait(300);
    QCOMPARE(server.connections, 1);

    // The remote reaches the controller's handler (which reports each button);
    // stopping navigation leaves it running.
    controller.stopNavigation();
    QLoggingCategory::setFilterRules(QStringLiteral("vek.eeg.debug=true"));
    server.sendChange(3, 1);
    server.sendChange(3, 0);
    QTRY_COMPARE(env.logLines().count(QStringLiteral("DEBUG: 3")), 2);
    QLoggingCategory::setFilterRules(QString());
}

void TestEegBridge::bridgeTypesPresses_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QList<int>>("keys");

    QTest::newRow("every button, pressed and released") << QStringList { "press 0", "release 0", "press 1",
        "release 1", "press 2", "release 2", "press 3", "release 3", "press 4", "release 4" }
                                                        << QList<int> { kRight, kDown, kReturn, kUp, kLeft };
    QTest::newRow("in the order sent, repeats kept") << QStringList { "press 3", "press 3", "press 0",
        "press 2", "press 0" } << QList<int> { kUp, kUp, kRight, kReturn, kRight };
    QTest::newRow("releases alone") << QStringList { "release 0", "release 2", "release 4" } << QList<int> {};
    QTest::newRow("buttons without a key")
        << QStringList { "press 5", "press 9", "release 5" } << QList<int> {};
}

void TestEegBridge::bridgeTypesPresses()
{
    QFETCH(QStringList, changes);
    QFETCH(QList<int>, keys);
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    vektest::RecordingKeys injector;
    std::unique_ptr<EegBridge> bridge = connectedBridge(server, injector);
    QVERIFY(bridge);
    QCOMPARE(bridge->remote()->deviceName(),
        QStringLiteral("openvibe-vrpn_button@localhost:%1").arg(server.port()));
    QCOMPARE(bridge->remote()->parent(), bridge.get());

    // A last press marks the end of what was sent.
    sendChanges(server, changes + QStringList { "press 1" });
    QTRY_VERIFY(
        !injector.keys.isEmpty() && injector.keys.last() == kDown && injector.keys.size() > keys.size());
    QCOMPARE(injector.keys, keys + QList<int> { kDown });
}

void TestEegBridge::deletedBridgeTypesNothingMore()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    vektest::RecordingKeys injector;
    std::unique_ptr<EegBridge> bridge = connectedBridge(server, injector);
    QVERIFY(bridge);
    QPointer<VrpnButtonRemote> remote = bridge->remote();
    server.sendChange(0, 1);
    QTRY_COMPARE(injector.keys, QList<int> { kRight });

    // Presses typed up to the end, presses already in its socket when it goes
    // (the event loop has not run since they came), presses sent after: only
    // the first are typed.
    for (int i = 0; i < 20; ++i)
        server.sendChange(2, 1);
    QTRY_COMPARE(injector.keys.size(), 21);
    for (int i = 0; i < 20; ++i)
        server.sendChange(3, 1);
    QThread::msleep(50);
    bridge.reset();
    QVERIFY(!remote);
    for (int i = 0; i < 3; ++i)
        server.sendChange(4, 1);
    QTest::qWait(200);
    QCOMPARE(injector.keys.count(kReturn), 20);
    QCOMPARE(injector.keys.size(), 21);
    // Its connection is closed with it.
    QTRY_COMPARE(server.clientsClosed, 1);
}

void TestEegBridge::bridgeComesBackAfterTheServerRestarts()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    const quint16 port = server.port();
    vektest::RecordingKeys injector;
    std::unique_ptr<EegBridge> bridge = connectedBridge(server, injector);
    QVERIFY(bridge);
    server.sendChange(4, 1);
    QTRY_COMPARE(injector.keys, QList<int> { kLeft });

    // The server goes and comes back on its port: the bridge reconnects by
    // itself and types again.
    server.stop();
    QTRY_VERIFY(!bridge->remote()->isConnected());
    QVERIFY(server.start(port));
    QTRY_VERIFY_WITH_TIMEOUT(bridge->remote()->isConnected(), 15000);
    server.sendChange(2, 1);
    QTRY_COMPARE(injector.keys, (QList<int> { kLeft, kReturn }));
    QCOMPARE(server.connections, 2);
}

// A peer that floods: through the controller's kind of injector, at most the
// bound's keys a second are typed; every other press is counted in the drop
// lines, none is lost unsaid; the bridge types again once the flood is over.
void TestEegBridge::floodIsBoundedAndCounted()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    vektest::RecordingKeys desktop;
    ActionQueue queue;
    QueuedKeyInjector injector(desktop, queue, 10);
    auto bridge = std::make_unique<EegBridge>(QStringLiteral("localhost:%1").arg(server.port()), injector);
    QTRY_VERIFY_WITH_TIMEOUT(bridge->remote()->isConnected(), 10000);

    qint64 sent = 0;
    connect(&server, &FakeVrpnServer::floodEnded, this, [&sent](qint64 presses) { sent = presses; });
    QElapsedTimer clock;
    clock.start();
    server.flood(0, 10000, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(sent > 0, 10000);
    const auto reported = [&env] {
        qint64 total = 0;
        for (const QString &line : env.logLines().filter(QStringLiteral("from the bridges dropped")))
            total += line.section(QLatin1Char(' '), 1, 1).toLongLong();
        return total;
    };
    // Every press is typed or reported, once the burst is over.
    QTRY_COMPARE_WITH_TIMEOUT(desktop.keys.size() + reported(), sent, 15000);
    // However long the bridge took to read it all, no second had more than 10.
    const qint64 seconds = clock.elapsed() / 1000 + 1;
    QVERIFY2(desktop.keys.size() <= 10 * seconds,
        qPrintable(QStringLiteral("%1 keys in %2 s").arg(desktop.keys.size()).arg(seconds)));
    QVERIFY(desktop.keys.size() >= 10);
    QVERIFY(sent >= 5000);

    QTest::qWait(1100);
    const int before = desktop.keys.size();
    server.sendChange(2, 1);
    QTRY_COMPARE(desktop.keys.size(), before + 1);
    QCOMPARE(desktop.keys.last(), kReturn);
}

QTEST_MAIN(TestEegBridge)
#include "tst_eegbridge.moc"
