// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/actionqueue.h"
#include "app/commandratelimiter.h"
#include "app/maincontroller.h"
#include "app/queuedkeyinjector.h"
#include "recordinginjector.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <numeric>

// The bound on the keys the EEG and gaze bridges type: at most so many a second,
// the others dropped and counted once per burst; a few held during an action;
// the bound taken from the settings.
class TestBridgeBound : public QObject
{
    Q_OBJECT

private:
    // A clock the test moves by hand.
    qint64 now = 0;
    CommandRateLimiter::Clock clock()
    {
        return [this] { return now; };
    }
    static int droppedIn(const QString &line)
    {
        // "WARNING: N command(s) from the bridges dropped ..."
        return line.section(QLatin1Char(' '), 1, 1).toInt();
    }

private Q_SLOTS:
    void init() { now = 0; }

    // Commands arrive at the given times (ms); those let through are the ones
    // that keep every second at or under the bound.
    void atMostTheBoundInAnySecond_data()
    {
        QTest::addColumn<int>("perSecond");
        QTest::addColumn<QList<qint64>>("arrivals");
        QTest::addColumn<QList<qint64>>("admitted");

        QTest::newRow("ten at once, the eleventh dropped")
            << 10 << QList<qint64>(11, 0) << QList<qint64>(10, 0);
        QList<qint64> flood(1000);
        std::iota(flood.begin(), flood.end(), 0);
        QTest::newRow("a thousand in a second") << 10 << flood << flood.mid(0, 10);
        QTest::newRow("a second later, as many again")
            << 10 << QList<qint64>(15, 0) + QList<qint64>(15, 1000) << QList<qint64>(10, 0) + QList<qint64>(10, 1000);
        QList<qint64> paced;
        for (qint64 t = 0; t < 3000; t += 100)
            paced << t;
        QTest::newRow("under the bound: every one") << 10 << paced << paced;
        QTest::newRow("a sliding second") << 3 << QList<qint64> { 0, 400, 800, 900, 1000, 1399, 1400, 1799, 1800 }
                                          << QList<qint64> { 0, 400, 800, 1000, 1400, 1800 };
        QTest::newRow("a bound under 1 is 1") << 0 << QList<qint64> { 0, 0, 500, 999, 1000 }
                                              << QList<qint64> { 0, 1000 };
        QTest::newRow("a bound over 100 is 100") << 1000 << QList<qint64>(150, 0) << QList<qint64>(100, 0);
    }
    void atMostTheBoundInAnySecond()
    {
        QFETCH(int, perSecond);
        QFETCH(QList<qint64>, arrivals);
        QFETCH(QList<qint64>, admitted);
        vektest::IsolatedEnvironment env;
        CommandRateLimiter limiter(perSecond, clock());
        QList<qint64> through;
        for (qint64 t : arrivals) {
            now = t;
            if (limiter.admit())
                through << t;
        }
        QCOMPARE(through, admitted);
        QCOMPARE(limiter.droppedTotal(), qint64(arrivals.size() - admitted.size()));
    }

    // One line per burst, once a second has gone by without a drop; a burst that
    // goes on is reported every ten seconds. Every drop is in exactly one line.
    void reportsOncePerBurst()
    {
        vektest::IsolatedEnvironment env;
        CommandRateLimiter limiter(10, clock());
        const auto lines = [&env] { return env.logLines().filter(QStringLiteral("from the bridges dropped")); };

        // 500 in half a second: 490 dropped, said once the flood has stopped.
        for (int i = 0; i < 500; ++i) {
            now = i;
            limiter.admit();
        }
        QCOMPARE(limiter.droppedInBurst(), 490);
        QTest::qWait(1200);
        QVERIFY(lines().isEmpty()); // the burst is over only once the clock says so
        now = 2000;
        QTRY_COMPARE(lines().size(), 1);
        QCOMPARE(lines().first(),
            QStringLiteral("WARNING: 490 command(s) from the bridges dropped in 0.5 s: more than 10 a second came "
                           "(bridges/maxCommandsPerSecond)"));
        QCOMPARE(limiter.droppedInBurst(), 0);

        // 25 s of a flood: a line at 10 s and at 20 s while it lasts, the rest
        // after it.
        env.clearLog();
        qint64 dropped = 0;
        for (now = 10000; now < 35000; now += 5)
            dropped += limiter.admit() ? 0 : 1;
        QCOMPARE(lines().size(), 2);
        now = 37000;
        QTRY_COMPARE(lines().size(), 3);
        int reported = 0;
        for (const QString &line : lines())
            reported += droppedIn(line);
        QCOMPARE(qint64(reported), dropped);
        QCOMPARE(limiter.droppedTotal(), dropped + 490);
    }

    // The injector of the bridges: over the bound a key is not typed and
    // pressKey says so; during an action the keys under the bound are held, a
    // few of them, and typed at its end.
    void injectorTypesWithinTheBound()
    {
        vektest::IsolatedEnvironment env;
        vektest::RecordingKeys desktop;
        ActionQueue queue;
        QueuedKeyInjector injector(desktop, queue, 10, clock());
        int accepted = 0;
        for (int i = 0; i < 50; ++i)
            accepted += injector.pressKey(0x27) ? 1 : 0;
        QCOMPARE(accepted, 10);
        QCOMPARE(desktop.keys, QList<int>(10, 0x27));

        now = 5000;
        desktop.keys.clear();
        queue.begin();
        accepted = 0;
        for (int i = 0; i < 20; ++i)
            accepted += injector.pressKey(0x25) ? 1 : 0;
        QCOMPARE(accepted, ActionQueue::kMaxHeldInjections);
        QVERIFY(desktop.keys.isEmpty());
        queue.end();
        QCOMPARE(desktop.keys, QList<int>(ActionQueue::kMaxHeldInjections, 0x25));
        QVERIFY(env.logContains(QStringLiteral(
            "WARNING: 5 command(s) from the bridges dropped during an action: only the first 5 are kept for its end.")));
        QCOMPARE(injector.limiter().droppedTotal(), qint64(40 + 10));

        // The bound can change while running.
        injector.setMaxCommandsPerSecond(2);
        now = 10000;
        accepted = 0;
        for (int i = 0; i < 5; ++i)
            accepted += injector.pressKey(0x0D) ? 1 : 0;
        QCOMPARE(accepted, 2);
    }

    // The controller's bridges get the bound of "bridges/maxCommandsPerSecond",
    // kept within 1..100 (a value out of them brought in, one that is not a number
    // the default, each with a line).
    void boundFromTheSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("warned");
        QTest::newRow("missing") << QVariant() << 10 << false;
        QTest::newRow("25") << QVariant(QStringLiteral("25")) << 25 << false;
        QTest::newRow("0") << QVariant(0) << 1 << true;
        QTest::newRow("-5") << QVariant(QStringLiteral("-5")) << 1 << true;
        QTest::newRow("1000") << QVariant(1000) << 100 << true;
        QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << 10 << true;
    }
    void boundFromTheSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, bound);
        QFETCH(bool, warned);
        vektest::IsolatedEnvironment env;
        if (stored.isValid())
            vektest::setSetting(QStringLiteral("bridges/maxCommandsPerSecond"), stored);
        MainController controller;
        QCOMPARE(controller.keyInjector().limiter().maxPerSecond(), bound);
        const QStringList warnings = env.logLines().filter(QRegularExpression(
            QStringLiteral("^WARNING: .*bridges/maxCommandsPerSecond")));
        QCOMPARE(warnings.size(), warned ? 1 : 0);
    }
};

QTEST_MAIN(TestBridgeBound)
#include "tst_bridgebound.moc"
