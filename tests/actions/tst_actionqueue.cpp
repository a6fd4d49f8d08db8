// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/actionqueue.h"
#include "testsupport.h"

#include <QtTest>

// The controller's one-command-at-a-time queue: what runs when, in which order,
// and what a Stop or the owner's end does to what waits.
class TestActionQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Commands and keys that arrive during an action run after it, commands
    // first, each in its order; a command that begins an action makes the rest
    // wait for that one too.
    void orderAfterActions()
    {
        vektest::IsolatedEnvironment env;
        ActionQueue queue;
        QStringList ran;
        queue.post([&] { ran << "now"; });
        QCOMPARE(ran, QStringList { "now" }); // idle: at once

        queue.begin();
        queue.inject([&] { ran << "key1"; });
        queue.post([&] {
            ran << "A";
            queue.begin(); // A takes time
        });
        queue.post([&] { ran << "B"; });
        queue.inject([&] { ran << "key2"; });
        QCOMPARE(ran, QStringList { "now" });
        QCOMPARE(queue.waitingCommands(), 2);
        QCOMPARE(queue.heldInjections(), 2);

        queue.end();
        QCOMPARE(ran, (QStringList { "now", "A" }));
        QVERIFY(queue.busy());
        queue.post([&] { ran << "C"; });
        queue.end();
        QCOMPARE(ran, (QStringList { "now", "A", "B", "C", "key1", "key2" }));
        QVERIFY(!queue.busy());
        QCOMPARE(queue.waitingCommands() + queue.heldInjections(), 0);
        queue.end(); // one end too many changes nothing
        QVERIFY(!queue.busy());
    }

    // Stop during an action drops what waits for the overlay (one log line),
    // lets keys pass straight until the action ends, and holds them again in
    // the next action.
    void stopDuringAnAction()
    {
        vektest::IsolatedEnvironment env;
        ActionQueue queue;
        QStringList ran;
        queue.begin();
        queue.post([&] { ran << "A"; });
        queue.inject([&] { ran << "key1"; });
        env.clearLog();
        queue.stopNavigation();
        QCOMPARE(env.logLines().filter(QStringLiteral("2 waiting command(s) dropped")).size(), 1);
        QVERIFY(queue.stoppedDuringAction());
        queue.inject([&] { ran << "key2"; });
        QCOMPARE(ran, QStringList { "key2" }); // straight
        queue.end();
        QCOMPARE(ran, QStringList { "key2" });

        queue.begin();
        QVERIFY(!queue.stoppedDuringAction());
        queue.inject([&] { ran << "key3"; });
        QCOMPARE(ran, QStringList { "key2" });
        queue.end();
        QCOMPARE(ran, (QStringList { "key2", "key3" }));

        env.clearLog();
        queue.stopNavigation(); // nothing waiting: no line
        QVERIFY(env.logLines().filter(QStringLiteral("dropped")).isEmpty());
    }

    // Keys injected during an action: the first few are held and sent at its
    // end, in order; the others are dropped at once (inject says so) and
    // counted in one line when the held ones go, by the end or by a Stop. The
    // next action holds a few again.
    void heldKeysAreAFew_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("the action ends") << false;
        QTest::newRow("navigation stops") << true;
    }
    void heldKeysAreAFew()
    {
        QFETCH(bool, stopped);
        vektest::IsolatedEnvironment env;
        ActionQueue queue;
        QStringList sent;
        QStringList held;
        queue.begin();
        for (int i = 0; i < 20; ++i) {
            const QString key = QStringLiteral("key%1").arg(i);
            if (queue.inject([&sent, key] { sent << key; }))
                held << key;
        }
        QCOMPARE(held, (QStringList { "key0", "key1", "key2", "key3", "key4" }));
        QCOMPARE(queue.heldInjections(), ActionQueue::kMaxHeldInjections);
        QCOMPARE(queue.droppedInjections(), 15);
        QVERIFY(sent.isEmpty());
        QVERIFY(env.logLines().filter(QStringLiteral("from the bridges dropped")).isEmpty());

        if (stopped)
            queue.stopNavigation();
        queue.end();
        QCOMPARE(sent, stopped ? QStringList() : held);
        QCOMPARE(env.logLines().filter(QStringLiteral("from the bridges dropped")),
            QStringList { QStringLiteral("WARNING: 15 command(s) from the bridges dropped during an action: "
                                         "only the first 5 are kept for its end.") });
        QCOMPARE(queue.droppedInjections(), 0);

        env.clearLog();
        sent.clear();
        queue.begin();
        int kept = 0;
        for (int i = 0; i < 7; ++i)
            kept += queue.inject([&sent] { sent << QStringLiteral("again"); }) ? 1 : 0;
        QCOMPARE(kept, 5);
        queue.end();
        QCOMPARE(sent.size(), 5);
        QCOMPARE(env.logLines().filter(QStringLiteral("from the bridges dropped")).size(), 1);
        QVERIFY(env.logContains(QStringLiteral("WARNING: 2 command(s) from the bridges dropped")));
        QVERIFY(queue.inject([&sent] { sent << QStringLiteral("idle"); })); // no action: straight
        QCOMPARE(sent.last(), QStringLiteral("idle"));
    }

    // The owner going: nothing that waits runs, nothing posted later either.
    void shutdownRunsNothing()
    {
        ActionQueue queue;
        int ran = 0;
        queue.begin();
        queue.post([&] { ++ran; });
        queue.inject([&] { ++ran; });
        queue.shutdown();
        queue.end();
        queue.post([&] { ++ran; });
        QVERIFY(!queue.inject([&] { ++ran; }));
        QCOMPARE(ran, 0);
    }
};

QTEST_MAIN(TestActionQueue)
#include "tst_actionqueue.moc"
