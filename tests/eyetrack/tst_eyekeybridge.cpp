// SPDX-License-Identifier: GPL-3.0-or-later
// The gaze-to-key bridge: key mapping and the minimum gaps measured on one
// clock shared by every key.
#include "eyetrack/eyeevents.h"
#include "eyetrack/eyekeybridge.h"
#include "recordinginjector.h"
#include "testsupport.h"

#include <QtTest>

using namespace eyetrack;

namespace {
using RecordingServer = vektest::RecordingKeys;
} // namespace

class TestEyeKeyBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void virtualKeys_data();
    void virtualKeys();
    void gaps_data();
    void gaps();
    void closures_data();
    void closures();
};

namespace {
// Feeds "time:event" events (see gaps_data; "open" is a blink window with the
// eyes open) to a bridge with a fake clock; the virtual keys it injected.
QList<int> feed(const QStringList &events, bool repeatValidate, int *lastKey = nullptr)
{
    RecordingServer server;
    qint64 now = 10000;
    EyeKeyBridge bridge(server, [&now] { return now; });
    bridge.setRepeatValidate(repeatValidate);
    EyeEvents tracker;
    QObject::connect(&tracker, &EyeEvents::looked, &bridge, &EyeKeyBridge::look);
    QObject::connect(&tracker, &EyeEvents::blinked, &bridge, &EyeKeyBridge::blink);
    QObject::connect(&tracker, &EyeEvents::opened, &bridge, &EyeKeyBridge::opened);
    const QHash<QString, Direction> looks { { "top", TOP }, { "right", RIGHT }, { "bottom", BOTTOM },
        { "left", LEFT }, { "unknown", UNKNOWN } };
    const QHash<QString, EyesBlink> blinks { { "blink", BLINK_DOUBLE }, { "blink-left", BLINK_LEFT },
        { "blink-right", BLINK_RIGHT } };
    if (bridge.key() != int(Qt::Key_No))
        return { -1 };
    for (const QString &event : events) {
        const QStringList parts = event.split(QLatin1Char(':'));
        now = 10000 + parts[0].toLongLong();
        const QString what = parts[1];
        if (looks.contains(what))
            tracker.emitLook(looks.value(what));
        else if (blinks.contains(what))
            tracker.emitBlink(blinks.value(what));
        else if (what == QLatin1String("open"))
            tracker.emitOpen();
        else
            return { -2 }; // a mistake in the table
    }
    if (lastKey)
        *lastKey = bridge.key();
    return server.keys;
}
} // namespace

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
    QCOMPARE(EyeKeyBridge::virtualKey(qtKey), vk);
}

void TestEyeKeyBridge::gaps_data()
{
    // Events as "time:event" (time in ms since the bridge was built), announced
    // by the tracker's callback as the session passes them on: top, right,
    // bottom, left, unknown, blink (both eyes), blink-left and blink-right (one
    // eye closed); the virtual keys injected and the key member after the last
    // event.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("injected");
    QTest::addColumn<int>("lastKey");

    QTest::newRow("first arrow needs more than 700 ms after construction")
        << QStringList { "700:left", "701:left" } << QList<int> { 0x25 } << int(Qt::Key_Left);
    QTest::newRow("first enter needs more than 500 ms")
        << QStringList { "500:blink", "501:blink" } << QList<int> { 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("dropped event does not restart the clock") << QStringList { "800:top", "1200:right",
        "1501:bottom" } << QList<int> { 0x26, 0x28 } << int(Qt::Key_Down);
    QTest::newRow("arrow gap counts from an enter") << QStringList { "600:blink", "1300:right", "1301:right" }
                                                    << QList<int> { 0x0D, 0x27 } << int(Qt::Key_Right);
    QTest::newRow("enter gap counts from an arrow") << QStringList { "800:left", "1300:blink", "1301:blink" }
                                                    << QList<int> { 0x25, 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("enters about every half second")
        << QStringList { "501:blink", "900:blink", "1002:blink", "1503:blink" }
        << QList<int> { 0x0D, 0x0D, 0x0D } << int(Qt::Key_Enter);
    QTest::newRow("neutral gaze injects nothing and leaves the clock alone")
        << QStringList { "650:unknown", "701:top", "900:unknown" } << QList<int> { 0x26 } << int(Qt::Key_No);
    QTest::newRow("neutral between two looks, subject to the gap") << QStringList { "800:top", "1000:unknown",
        "1400:top", "1501:top" } << QList<int> { 0x26, 0x26 } << int(Qt::Key_Up);
    QTest::newRow("single-eye blinks do nothing at all") << QStringList { "800:left", "900:blink-left",
        "2000:blink-right" } << QList<int> { 0x25 } << int(Qt::Key_Left);
}

void TestEyeKeyBridge::gaps()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, injected);
    QFETCH(int, lastKey);
    int key = 0;
    QCOMPARE(feed(events, true, &key), injected);
    QCOMPARE(key, lastKey);
}

void TestEyeKeyBridge::closures_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("enters");

    // Eyes closed for three seconds: a blink window about every half second.
    QStringList longClosure;
    for (int t = 600; t <= 3600; t += 510)
        longClosure << QStringLiteral("%1:blink").arg(t);
    QTest::newRow("long closure repeats") << longClosure << true << 6;
    QTest::newRow("long closure once") << longClosure << false << 1;
    QTest::newRow("two closures, two enters")
        << QStringList { "600:blink", "1110:blink", "1620:open", "2130:blink", "2640:blink" } << false << 2;
    // The closure's first window came too soon after an arrow: the next one of
    // the same closure still validates, once.
    QTest::newRow("first blink dropped by the gap")
        << QStringList { "800:left", "1000:blink", "1510:blink", "2020:blink" } << false << 1;
}

void TestEyeKeyBridge::closures()
{
    QFETCH(QStringList, events);
    QFETCH(bool, repeat);
    QFETCH(int, enters);
    const QList<int> keys = feed(events, repeat);
    QCOMPARE(int(keys.count(0x0D)), enters);
}

QTEST_MAIN(TestEyeKeyBridge)
#include "tst_eyekeybridge.moc"
