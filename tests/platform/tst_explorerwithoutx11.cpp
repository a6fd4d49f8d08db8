// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/icommunicationgraphicalserver.h"
#include "testsupport.h"

#include <QtTest>

// Without an X11 display (here Qt's offscreen platform) the injector still
// exists, and every operation says in the log that nothing was done.
class TestExplorerWithoutX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCallFailsWithALogLine()
    {
        vektest::IsolatedEnvironment env;
        auto explorer = ICommunicationGraphicalServer::create();
        QVERIFY(explorer);
        QVERIFY(env.logContains(QStringLiteral(
            "WARNING: X11Explorer: the program does not run on X11 (Qt platform 'offscreen'); desktop input "
            "injection is off")));

        WindowRef context;
        context.windowHandle = 0x1234;
        env.clearLog();
        QVERIFY(!explorer->saveFocus(context));
        QCOMPARE(context.windowHandle, WId(0x1234)); // untouched
        QVERIFY(!explorer->restoreFocus(context, context));
        for (int type = 1; type <= 4; ++type)
            QVERIFY(!explorer->click(type));
        QVERIFY(!explorer->pressKey(0x41));
        QVERIFY(!explorer->sync());
        using State = ICommunicationGraphicalServer::WindowState;
        QCOMPARE(explorer->windowOnScreen(0x1234), State::Unknown);
        QCOMPARE(explorer->windowViewable(0x1234), State::Unknown);
        QVERIFY(explorer->clickSettled()); // nothing to wait for, silently

        const QStringList expected = {
            "saveFocus",
            "restoreFocus",
            "click",
            "click",
            "click",
            "click",
            "pressKey",
            "sync",
            "windowOnScreen",
            "windowViewable",
        };
        const QStringList lines = env.logLines();
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines[i], QStringLiteral("WARNING: X11Explorer: %1 not done: the program does not run on X11 "
                                              "(Qt platform 'offscreen')")
                                   .arg(expected[i]));
    }
};

QTEST_MAIN(TestExplorerWithoutX11)
#include "tst_explorerwithoutx11.moc"
