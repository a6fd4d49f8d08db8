/*
 * Checks that MainController creates a single VrpnButtonRemote at the first navigation start,
 * takes its address from the eeg/host setting and keeps it through later stops and starts. One
 * test compares the device name for several settings. The other lets the remote connect to a
 * FakeVrpnServer in the same process and follows button changes until they come out as debug
 * messages. Both create the isolated environment before touching QSettings and write the setting
 * before navigation starts, since the name is fixed then.
 */
#include "app/maincontroller.h"
#include "eeg/vrpnbuttonremote.h"
#include "fakevrpnserver.h"
#include "navigation/abstractscene.h"
#include "testsupport.h"

#include <QSettings>
#include <QtTest>

namespace {
// Global because a Qt message handler is a plain function with no user data.
QStringList g_debug;

void recordDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        g_debug << message;
}

QList<VrpnButtonRemote *> remotesOf(MainController &controller)
{
    return controller.findChildren<VrpnButtonRemote *>();
}
} // namespace

// The EEG button bridge as the controller sets it up at the first navigation start.
class TestEegBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceNameFromTheSettings_data();
    void deviceNameFromTheSettings();
    void oneRemoteAcrossInitialisations();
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
    // The "missing" row leaves the key unset, while "empty" stores an empty text; both must fall
    // back to localhost.
    if (host.isValid())
        QSettings().setValue(QStringLiteral("eeg/host"), host);
    MainController controller(nullptr);
    QVERIFY(remotesOf(controller).isEmpty()); // nothing before the first start
    controller.on_start_navigation();
    QCOMPARE(remotesOf(controller).size(), 1);
    QTEST(remotesOf(controller).first()->deviceName(), "device");
    controller.on_stop_navigation();
}

void TestEegBridge::oneRemoteAcrossInitialisations()
{
    vektest::IsolatedEnvironment env;
    FakeVrpnServer server;
    QVERIFY(server.start());
    QSettings().setValue(QStringLiteral("eeg/host"), QStringLiteral("localhost:%1").arg(server.port()));
    MainController controller(nullptr);

    controller.on_start_navigation();
    QTRY_VERIFY_WITH_TIMEOUT(server.hasClient(), 10000);
    QTRY_VERIFY(remotesOf(controller).first()->isConnected());

    // Every scene popped: the next start initialises again, and keeps the remote.
    while (!controller.scenes().isEmpty())
        controller.popScene();
    controller.on_stop_navigation();
    controller.on_start_navigation();
    QCOMPARE(env.logLines().filter(QStringLiteral("Initialisation du MainController.")).size(), 2);
    QCOMPARE(remotesOf(controller).size(), 1);
    // Gives a second connection time to show up in the count below.
    QTest::qWait(300);
    QCOMPARE(server.connections, 1);

    // The remote reaches the controller's handler (which reports each button);
    // stopping navigation leaves it running.
    controller.on_stop_navigation();
    g_debug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
    server.sendChange(3, 1);
    server.sendChange(3, 0);
    QTest::qWait(0);
    // Press and release are each reported, hence two lines. The comparison is exact, so another
    // debug message in between would fail it.
    QTRY_COMPARE(g_debug, (QStringList { "3", "3" }));
    qInstallMessageHandler(previous);
}

QTEST_MAIN(TestEegBridge)
#include "tst_eegbridge.moc"
