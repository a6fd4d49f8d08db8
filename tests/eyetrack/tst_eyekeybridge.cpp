// The gaze-to-key bridge: key mapping and the minimum gaps measured on one
// clock shared by every key.
#include "eyetrack/eyesactionscallbackfunc.h"
#include "platform/icommunicationgraphicalserver.h"
#include "recordinginjector.h"
#include "testsupport.h"

#include <QtTest>

using namespace eyetrack;

namespace {
using RecordingServer = vektest::RecordingInjector;
} // namespace

class TestEyeKeyBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void virtualKeys_data();
    void virtualKeys();
    void gaps_data();
    void gaps();
};

void TestEyeKeyBridge::virtualKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("vk");
    QTest::newRow("enter") << int(Qt::Key_Enter) << 0x0D;
    QTest::newRow("left") << int(Qt::Key_Left) << 0x25;
    QTest::newRow("up") << int(Qt::Key_Up) << 0x26;
    QTest::newRow("right") << int(Qt::Key_Right) << 0x27;
    QTest::newRow("down") << int(Qt::Key_Down) << 0x28;
    QTest::newRow("other: low byte") << int(Qt::Key_A) << 0x41;
    QTest::newRow("return is not enter") << int(Qt::Key_Return) << 0x04;
}

void TestEyeKeyBridge::virtualKeys()
{
    QFETCH(int, qtKey);
    QFETCH(int, vk);
    QCOMPARE(eyes_actions_callback_func::virtualKey(qtKey), vk);
}

void TestEyeKeyBridge::gaps_data()
{
    // Events as "time:slot" (time in ms since the bridge was built); the
    // virtual keys injected and the key member after the last event.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("injected");
    QTest::addColumn<int>("lastKey");

    QTest::newRow("first arrow needs more than 700 ms after construction")
        << QStringList { "700:Slt_LookLeft", "701:Slt_LookLeft" } << QList<int> { 0x25 } << int(Qt::Key_Left);
    QTest::newRow("first enter needs more than 500 ms") << QStringList { "500:Slt_BlinkDouble",
        "501:Slt_BlinkDouble" } << QList<int> { 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("dropped event does not restart the clock")
        << QStringList { "800:Slt_LookTop", "1200:Slt_LookRight", "1501:Slt_LookBottom" }
        << QList<int> { 0x26, 0x28 } << int(Qt::Key_Down);
    QTest::newRow("arrow gap counts from an enter")
        << QStringList { "600:Slt_BlinkDouble", "1300:Slt_LookRight", "1301:Slt_LookRight" }
        << QList<int> { 0x0D, 0x27 } << int(Qt::Key_Right);
    QTest::newRow("enter gap counts from an arrow")
        << QStringList { "800:Slt_LookLeft", "1300:Slt_BlinkDouble", "1301:Slt_BlinkDouble" }
        << QList<int> { 0x25, 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("enters about every half second") << QStringList { "501:Slt_BlinkDouble",
        "900:Slt_BlinkDouble", "1002:Slt_BlinkDouble", "1503:Slt_BlinkDouble" }
                                                    << QList<int> { 0x0D, 0x0D, 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("neutral gaze injects nothing and leaves the clock alone")
        << QStringList { "650:Slt_LookUnknown", "701:Slt_LookTop", "900:Slt_LookUnknown" }
        << QList<int> { 0x26 } << int(Qt::Key_No);
    QTest::newRow("neutral between two looks, subject to the gap")
        << QStringList { "800:Slt_LookTop", "1000:Slt_LookUnknown", "1400:Slt_LookTop", "1501:Slt_LookTop" }
        << QList<int> { 0x26, 0x26 } << int(Qt::Key_Up);
    QTest::newRow("single-eye blinks do nothing at all")
        << QStringList { "800:Slt_LookLeft", "900:Slt_BlinkLeft", "2000:Slt_BlinkRight" }
        << QList<int> { 0x25 } << int(Qt::Key_Left);
}

void TestEyeKeyBridge::gaps()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, injected);
    QFETCH(int, lastKey);

    RecordingServer server;
    qint64 now = 10000;
    eyes_actions_callback_func bridge(&server, [&now] { return now; });
    QCOMPARE(bridge.key(), int(Qt::Key_No));
    for (const QString &event : events) {
        const QStringList parts = event.split(QLatin1Char(':'));
        now = 10000 + parts[0].toLongLong();
        QString slot = parts[1];
        QVERIFY2(QMetaObject::invokeMethod(&bridge, slot.toLatin1().constData()), qPrintable(slot));
    }
    QCOMPARE(server.keys, injected);
    QCOMPARE(bridge.key(), lastKey);
}

QTEST_MAIN(TestEyeKeyBridge)
#include "tst_eyekeybridge.moc"
