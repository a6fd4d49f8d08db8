// SPDX-License-Identifier: GPL-3.0-or-later
// Scanning and Pause in the controller, keys sent to its overlay: the step
// scan with its two keys, the automatic scan (selection, waiting for actions,
// rest after the silent cycles), and the pause that only three quick
// validations end.

#include "actions/registration.h"
#include "app/oneswitchinjector.h"
#include "controllerfixture.h"
#include "recordinginjector.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace fixture;

class TestScanPause : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vektest::IsolatedEnvironment> env;
    std::unique_ptr<MainController> controller;

    void press(int key, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&controller->view(), &event);
    }
    int traces(const char *text) const
    {
        int n = 0;
        for (const QString &line : env->logLines())
            n += line.contains(QLatin1String(text)) ? 1 : 0;
        return n;
    }
    int focus() const { return focusIndex(controller->sceneStack().currentScene()); }
    QString front() const { return controller->sceneStack().currentScene()->name(); }

    // Home: entries 0, 1, 2 in a row and 3 below (menufixtures.h): scanned one
    // by one in that order.
    void start(const char *mode, int cycles = 3)
    {
        vektest::setSetting(QStringLiteral("navigation/scanning"), QString::fromLatin1(mode));
        vektest::setSetting(QStringLiteral("navigation/scanInterval"), 300);
        vektest::setSetting(QStringLiteral("navigation/scanCycles"), cycles);
        controller = std::make_unique<MainController>();
        loadAll(controller->configuration(), env->path());
        controller->startNavigation();
        QTRY_VERIFY(controller->view().isVisible());
        QTRY_VERIFY(!controller->isActionInProgress());
        QCOMPARE(front(), QStringLiteral("Home"));
        env->clearLog();
    }

private Q_SLOTS:
    void initTestCase()
    {
        vektest::showDebugLines();
        registerActionTypes();
    }
    void init() { env = std::make_unique<vektest::IsolatedEnvironment>(); }
    void cleanup()
    {
        controller.reset();
        env.reset();
    }

    // The EEG bridge's keys: with the automatic scan each button validates.
    void oneSwitchTurnsEveryButtonIntoAValidation()
    {
        vektest::RecordingKeys keys;
        bool oneSwitch = false;
        OneSwitchInjector injector(keys, [&oneSwitch] { return oneSwitch; });
        const QList<int> buttons { 0x27, 0x28, 0x0D, 0x26, 0x25 }; // buttons 0 to 4
        for (int key : buttons)
            injector.pressKey(key);
        QCOMPARE(keys.keys, buttons);
        keys.keys.clear();
        oneSwitch = true;
        for (int key : buttons)
            injector.pressKey(key);
        injector.pressKey(0x41); // not a command: unchanged
        QCOMPARE(keys.keys, (QList<int> { 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x41 }));
    }

    void offLeavesTheFiveCommands()
    {
        start("off");
        QVERIFY(!controller->scanner().isActive());
        press(Qt::Key_Down);
        QCOMPARE(focus(), 3);
        QCOMPARE(traces("MoveAction::exec"), 1);
    }

    void stepScanWithTwoKeys()
    {
        start("step");
        QCOMPARE(focus(), 0);
        QTest::qWait(700); // nothing moves by itself
        QCOMPARE(focus(), 0);
        press(Qt::Key_Right);
        QCOMPARE(focus(), 1);
        press(Qt::Key_Right, true); // a switch held down is one step
        QCOMPARE(focus(), 1);
        // The other directions do nothing, and are no moves.
        press(Qt::Key_Down);
        press(Qt::Key_Left);
        QCOMPARE(focus(), 1);
        QCOMPARE(traces("MoveAction::exec"), 0);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        press(Qt::Key_Right); // wraps
        QCOMPARE(focus(), 0);

        // Validation selects; the scan starts again on the menu then shown.
        press(Qt::Key_Return);
        QCOMPARE(front(), QStringLiteral("Sub"));
        QCOMPARE(focus(), 0);
        press(Qt::Key_Right);
        press(Qt::Key_Return); // Sub's second entry: Home again
        QCOMPARE(front(), QStringLiteral("Home"));
        QCOMPARE(focus(), 0);
        QCOMPARE(traces("ValidAction::exec"), 2);
    }

    void automaticScanSelectsAndWaits()
    {
        start("automatic");
        QVERIFY(controller->scanner().isTimerActive());
        QTRY_COMPARE(focus(), 3);
        // An action in progress holds the highlight where it is.
        controller->actions().begin();
        QTest::qWait(1000);
        QCOMPARE(focus(), 3);
        // A validation during it waits too, then selects what is highlighted
        // (an entry without an action).
        press(Qt::Key_Return);
        QCOMPARE(traces("ValidAction::exec"), 0);
        controller->actions().end();
        QCOMPARE(traces("ValidAction::exec"), 1);
        QCOMPARE(front(), QStringLiteral("Home"));

        // Selecting "Sub" the moment it is highlighted.
        QTRY_VERIFY(
            front() == QLatin1String("Home") && focus() == 0 && controller->scanner().lastDelay() == 300);
        press(Qt::Key_Return);
        QCOMPARE(front(), QStringLiteral("Sub"));
        QCOMPARE(focus(), 0);
        QCOMPARE(controller->scanner().lastDelay(), 450); // the first entry of a new scene
        QTRY_COMPARE(focus(), 1);

        // Hidden overlay: no timer.
        controller->stopNavigation();
        QTRY_VERIFY(!controller->scanner().isTimerActive());
    }

    void automaticScanRests()
    {
        start("automatic", 1);
        QTRY_VERIFY_WITH_TIMEOUT(controller->scanner().isResting(), 5000);
        QVERIFY(!controller->scanner().isTimerActive());
        const int resting = focus();
        QTest::qWait(700);
        QCOMPARE(focus(), resting);
        // The next command starts it again, selecting nothing.
        press(Qt::Key_Return);
        QVERIFY(!controller->scanner().isResting());
        QVERIFY(controller->scanner().isTimerActive());
        QCOMPARE(focus(), 0);
        QCOMPARE(traces("ValidAction::exec"), 0);
    }

    void pauseEndsOnlyWithThreeQuickValidations()
    {
        start("off");
        QSignalSpy paused(controller.get(), &MainController::pausedChanged);
        controller->requestOfProgram(ActionContext::ProgramRequest::Pause);
        QTRY_VERIFY(controller->isPaused());
        QCOMPARE(paused.count(), 1);
        QVERIFY(controller->view().isBlank());
        QVERIFY(controller->view().isVisible()); // it keeps the keyboard

        press(Qt::Key_Right);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        press(Qt::Key_Return, true); // held down: still one
        press(Qt::Key_Return, true);
        press(Qt::Key_Return);
        QCOMPARE(focus(), 0);
        QCOMPARE(front(), QStringLiteral("Home"));
        // Two validations, then a third too late: still paused.
        QTest::qWait(MainController::kResumeWindowMs + 200);
        press(Qt::Key_Return);
        QVERIFY(controller->isPaused());
        QCOMPARE(traces("Action::exec"), 0);
        // Three within the window.
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QVERIFY(!controller->isPaused());
        QVERIFY(!controller->view().isBlank());
        QCOMPARE(paused.count(), 2);
        QCOMPARE(traces("Action::exec"), 0); // none of them validated
        press(Qt::Key_Return);
        QCOMPARE(front(), QStringLiteral("Sub"));

        // Stopping navigation ends a pause: the next start shows the boxes.
        controller->pause();
        controller->stopNavigation();
        QVERIFY(!controller->isPaused());
        QVERIFY(!controller->view().isBlank());
    }
};

QTEST_MAIN(TestScanPause)
#include "tst_scanpause.moc"
