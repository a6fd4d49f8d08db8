// SPDX-License-Identifier: GPL-3.0-or-later

#include "actions/moveaction.h"
#include "actions/popmenuaction.h"
#include "actions/registration.h"
#include "actions/validaction.h"
#include "controllerfixture.h"
#include "profiles/profile.h"
#include "recordinginjector.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace fixture;

// Drives the overlay's View with synthetic key presses and window calls, and checks what comes
// out: the scene in front, Home's focused entry, the action traces in the log, and the window's
// flags, state and mask. For each test, init() builds an isolated environment and a controller
// with Home in front, and cleanup() takes them down again. A press goes from press() through the
// view to an action run on the controller, and the test then reads the scene stack and the
// environment's log. One test builds a View without a controller and records the emitted actions
// instead of running them.
class TestView : public QObject
{
    Q_OBJECT

private:
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        // sendEvent() delivers synchronously and takes no ownership, so the event can live on the
        // stack and its effects can be checked as soon as press() returns.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(&controller->view(), &event);
    }

    // Counts the move traces since the log was last cleared. It matches the "DEBUG: " prefix, so
    // it depends on initTestCase() having turned debug lines on.
    int moveTraces() const
    {
        int n = 0;
        for (const QString &line : env->logLines())
            n += line.startsWith(QLatin1String("DEBUG: MoveAction::exec ")) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The actions' traces this suite reads are debug lines.
        vektest::showDebugLines();
        // Must come before init() loads the menus, because a box gets its action through the
        // registry while its file is read.
        registerActionTypes();
    }

    // Runs before each test and each data row, so every row starts on a fresh Home with entry 0
    // focused. The order matters: the environment exists before the controller is built in it, the
    // menus are loaded before Home is opened, and the log is cleared last so that set-up lines are
    // not taken for the effect of a key.
    void init()
    {
        env = std::make_unique<vektest::IsolatedEnvironment>();
        controller = std::make_unique<MainController>();
        loadAll(controller->configuration(), env->path());
        PopMenuAction(QStringLiteral("Home")).exec(*controller);
        env->clearLog();
    }

    // The controller goes first, while its environment still exists. Left to the next init(), the
    // assignment to env would destroy the old environment under a living controller.
    void cleanup()
    {
        controller.reset();
        env.reset();
    }

    // Qt Test pairs this with keys() by the _data suffix and runs keys() once per row. The traces
    // hold the numeric value of the Qt key, for instance 16777236 for Qt::Key_Right.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("focus"); // Home's focused entry afterwards
        QTest::addColumn<QString>("front"); // front scene afterwards
        QTest::addColumn<QString>("trace"); // the one action trace expected, or none

        const int none = Qt::NoModifier;
        QTest::newRow("right") << int(Qt::Key_Right) << none << 1 << "Home"
                               << "MoveAction::exec 16777236";
        // Home's entries are 0, 1 and 2 in a row and 3 below entry 0, so moving left from 0 wraps
        // to the last one, 3.
        QTest::newRow("left wraps") << int(Qt::Key_Left) << none << 3 << "Home"
                                    << "MoveAction::exec 16777234";
        QTest::newRow("down") << int(Qt::Key_Down) << none << 3 << "Home"
                              << "MoveAction::exec 16777237";
        // Nothing lies above entry 0, so Up falls back to the previous entry and wraps to 3, the
        // same place Down reaches geometrically.
        QTest::newRow("up from the first entry") << int(Qt::Key_Up) << none << 3 << "Home"
                                                 << "MoveAction::exec 16777235";
        QTest::newRow("shift+right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 1 << "Home"
                                     << "MoveAction::exec 16777236";
        QTest::newRow("ctrl+right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << 1 << "Home"
                                    << "MoveAction::exec 16777236";
        QTest::newRow("alt+right") << int(Qt::Key_Right) << int(Qt::AltModifier) << 1 << "Home"
                                   << "MoveAction::exec 16777236";
        // Entry 0 opens Sub, which comes to the front; the focus column still describes Home,
        // whose focus stays at 0 underneath.
        QTest::newRow("return validates") << int(Qt::Key_Return) << none << 0 << "Sub"
                                          << "ValidAction::exec";
        // Qt gives the keypad's Enter a code of its own, distinct from Key_Return, and the overlay
        // answers only the latter, with or without the keypad flag.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << "Home"
                                      << "";
        QTest::newRow("enter without keypad flag") << int(Qt::Key_Enter) << none << 0 << "Home"
                                                   << "";
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << 0 << "Home"
                                << "";
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << 0 << "Home"
                             << "";
        QTest::newRow("space") << int(Qt::Key_Space) << none << 0 << "Home"
                               << "";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << 0 << "Home"
                                   << "";
        QTest::newRow("letter") << int(Qt::Key_A) << none << 0 << "Home"
                                << "";
        QTest::newRow("page down") << int(Qt::Key_PageDown) << none << 0 << "Home"
                                   << "";
    }

    void keys() { checkPress(); }

    // The same Home menu with a profile chosen: F8 moves right, D down, Space is
    // Return, B the blink; it also pairs Left with right and Return with down.
    void profileKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("trace");

        const int none = Qt::NoModifier;
        QTest::newRow("F8 moves right") << int(Qt::Key_F8) << none << 1 << "Home"
                                        << "MoveAction::exec 16777236";
        QTest::newRow("shift+F8 moves right") << int(Qt::Key_F8) << int(Qt::ShiftModifier) << 1 << "Home"
                                              << "MoveAction::exec 16777236";
        QTest::newRow("D moves down") << int(Qt::Key_D) << none << 3 << "Home"
                                      << "MoveAction::exec 16777237";
        QTest::newRow("space validates") << int(Qt::Key_Space) << none << 0 << "Sub"
                                         << "ValidAction::exec";
        QTest::newRow("blink key validates") << int(Qt::Key_B) << none << 0 << "Sub"
                                             << "ValidAction::exec";
        // The profile pairs Left with 0, the command that makes F8 move right, yet focus goes to 3
        // and not 1: the overlay's own keys win over the profile's.
        QTest::newRow("Left keeps its meaning") << int(Qt::Key_Left) << none << 3 << "Home"
                                                << "MoveAction::exec 16777234";
        QTest::newRow("Return keeps its meaning") << int(Qt::Key_Return) << none << 0 << "Sub"
                                                  << "ValidAction::exec";
        QTest::newRow("F9 is not in the profile") << int(Qt::Key_F9) << none << 0 << "Home"
                                                  << "";
        QTest::newRow("keypad enter still nothing")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << "Home"
            << "";
    }

    void profileKeys()
    {
        // The second number of each pair is the command: 0 moves right, 1 moves down, 2 validates
        // and 3 is the blink, which validates too.
        controller->keyboardProfiles().setCurrent(Profile { "Contacteur",
            { { Qt::Key_F8, 0 }, { Qt::Key_D, 1 }, { Qt::Key_Space, 2 }, { Qt::Key_B, 3 },
                { Qt::Key_Left, 0 }, { Qt::Key_Return, 1 } } });
        env->clearLog();
        checkPress();
    }

    // Setting a profile and then an empty one must drop the first one's keys from the living view:
    // F8 goes dead while Right still moves from 0 to 1.
    void profileLetGoLeavesOnlyTheOverlayKeys()
    {
        controller->keyboardProfiles().setCurrent(Profile { "Contacteur", { { Qt::Key_F8, 0 } } });
        controller->keyboardProfiles().setCurrent(Profile());
        AbstractScene *home = controller->sceneStack().currentScene();
        press(Qt::Key_F8);
        QCOMPARE(focusIndex(home), 0);
        QCOMPARE(moveTraces(), 0);
        press(Qt::Key_Right);
        QCOMPARE(focusIndex(home), 1);
    }

    // A mapped key keeps its auto-repeat: the press moves from 0 to 1 and the repeat from 1 to 2,
    // with one trace for each.
    void profileKeyAutoRepeatsLikeAnArrow()
    {
        controller->keyboardProfiles().setCurrent(Profile { "Contacteur", { { Qt::Key_F8, 0 } } });
        AbstractScene *home = controller->sceneStack().currentScene();
        press(Qt::Key_F8);
        press(Qt::Key_F8, Qt::NoModifier, true);
        QCOMPARE(focusIndex(home), 2);
        QCOMPARE(moveTraces(), 2);
    }

private:
    // One press of the row's key on Home, and what it did.
    void checkPress()
    {
        // QFETCH looks columns up by name and type, so both _data slots must declare the same
        // five. This helper stays out of the private slots, which Qt Test would run as tests.
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, focus);
        QFETCH(QString, front);
        QFETCH(QString, trace);

        // Taken before the press, because a validation puts Sub in front and the focus must still
        // be read from Home.
        AbstractScene *home = controller->sceneStack().currentScene();
        press(key, Qt::KeyboardModifiers(modifiers));

        QCOMPARE(controller->sceneStack().currentScene()->name(), front);
        QCOMPARE(focusIndex(home), focus);
        QStringList traces;
        for (const QString &line : env->logLines()) {
            // Cuts the seven characters of "DEBUG: ", so "DEBUG: MoveAction::exec 16777236" is
            // compared as "MoveAction::exec 16777236".
            if (line.contains(QLatin1String("Action::exec")))
                traces << line.mid(int(qstrlen("DEBUG: ")));
        }
        // value(0) yields a default string when nothing was traced, where at(0) would be out of
        // range.
        QCOMPARE(traces.value(0), trace);
        // The count is fixed for moves alone: a validation also runs the focused entry's own
        // action, which may add a trace.
        if (trace.startsWith(QLatin1String("Move")))
            QCOMPARE(traces.size(), 1);
    }

private Q_SLOTS:

    void autoRepeatMovesOncePerEvent()
    {
        AbstractScene *home = controller->sceneStack().currentScene();
        press(Qt::Key_Right);
        press(Qt::Key_Right, Qt::NoModifier, true);
        press(Qt::Key_Right, Qt::NoModifier, true);
        QCOMPARE(focusIndex(home), 3);
        QCOMPARE(moveTraces(), 3);
    }

    // Popping Home leaves the stack empty. The view still emits and both actions still run, as
    // their traces show, so they have to cope with a null current scene.
    void keysWithNoSceneDoNothing()
    {
        controller->sceneStack().popScene();
        QVERIFY(!controller->sceneStack().currentScene());
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        QCOMPARE(moveTraces(), 1);
        QVERIFY(env->logContains(QStringLiteral("ValidAction::exec")));
    }

    // A view of its own, without a controller: the keys of the map it is given
    // stand for theirs, the filter sees each command key first (mapped, with
    // its repeat) and may take it, and a hide reaches the window system it is
    // given.
    void aViewWithWhatItIsGiven()
    {
        const ProfileKeyMap keys(Profile { "switch",
            { { Qt::Key_F8, ProfileKeyMap::MoveRight }, { Qt::Key_Space, ProfileKeyMap::Validate } } });
        struct Filter : CommandKeyFilter
        {
            // Records the key as the view passes it, after mapping. Returning true takes the key,
            // so no action is emitted; the initial taken of 0 matches none of the keys sent here.
            bool takeCommandKey(int key, bool autoRepeat) override
            {
                seen << QStringLiteral("%1%2").arg(key).arg(autoRepeat ? " repeat" : "");
                return key == taken;
            }
            QStringList seen;
            int taken = 0;
        } filter;
        vektest::RecordingPlatform desktop;
        // Declared after the map, filter and desktop, so it is destroyed before them. The filter
        // stays in use: changing taken further down changes what the view does.
        View view(keys, filter, desktop);
        QStringList emitted;
        connect(&view, &View::actionEmitted, this, [&emitted](IAction &action) {
            if (auto *move = dynamic_cast<MoveAction *>(&action))
                emitted << QStringLiteral("move %1").arg(move->key());
            else if (dynamic_cast<ValidAction *>(&action))
                emitted << QStringLiteral("valid");
        });
        const auto send = [&view](int key, bool autoRepeat = false) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
            QCoreApplication::sendEvent(&view, &event);
        };

        send(Qt::Key_F8);
        send(Qt::Key_Space, true);
        send(Qt::Key_A); // neither the overlay's nor the profile's
        QCOMPARE(emitted, (QStringList { QStringLiteral("move %1").arg(int(Qt::Key_Right)), "valid" }));
        // The filter saw F8 as Right, Space as a repeated Return and A unchanged, three keys for
        // two actions: an unmapped key is offered too, but emits nothing.
        QCOMPARE(filter.seen,
            (QStringList { QString::number(int(Qt::Key_Right)),
                QStringLiteral("%1 repeat").arg(int(Qt::Key_Return)), QString::number(int(Qt::Key_A)) }));

        filter.taken = Qt::Key_Right; // a scan or a pause takes it
        send(Qt::Key_F8);
        send(Qt::Key_Right);
        // Mapping comes before the filter, so F8 is taken as Right just as the arrow itself is,
        // and the count stays at 2.
        QCOMPARE(emitted.size(), 2);

        QVERIFY(!view.hideAndFlush()); // never shown: nothing to wait for, flushed
        // With "sync" as the sole call, the view flushed without asking whether its window was
        // still on the screen.
        QCOMPARE(desktop.calls, QStringList { "sync" });
    }

    void closeEmitsTriggered()
    {
        View &view = controller->view();
        QSignalSpy triggered(&view, &View::triggered);
        view.show();
        QVERIFY(view.close());
        QCOMPARE(triggered.count(), 1);
        QVERIFY(!view.isVisible());
    }

    void overlayWindow()
    {
        View &view = controller->view();
        view.initializeOverlay(controller->sceneStack().currentScene());
        QCOMPARE(view.scene(), controller->sceneStack().currentScene());
        QVERIFY(view.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(view.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(view.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(view.windowState().testFlag(Qt::WindowFullScreen));
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!view.isInteractive());
        QVERIFY(!view.isVisible()); // the controller shows it
    }

    void windowShapeFollowsTheItems()
    {
        View &view = controller->view();
        view.initializeOverlay(controller->sceneStack().currentScene());
        view.showOverlay();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AbstractScene *home = controller->sceneStack().currentScene();

        // True when the mask contains the centre of each item, a sample that does not check the
        // items' edges.
        auto covered = [&](AbstractScene *scene) {
            for (AbstractItem *item : scene->itemList()) {
                const QPoint centre = view.mapFromScene(item->rect().center());
                // mapFromScene() answers in viewport coordinates while the mask is in the
                // window's, hence the added viewport position.
                if (!view.mask().contains(centre + view.viewport()->pos()))
                    return false;
            }
            return true;
        };
        QVERIFY(covered(home));
        QVERIFY(!view.mask().contains(QPoint(0, 0))); // the menu sits in the middle
        // Home spans 320 x 110 (plus the outline): the rest of the screen is not ours.
        QVERIFY(view.mask().boundingRect().width() <= 323);

        PopMenuAction(QStringLiteral("Sub")).exec(*controller); // another shape
        // Retries while events are processed, since the new mask need not be in place when exec()
        // returns.
        QTRY_VERIFY(covered(controller->sceneStack().currentScene()));
        // Sub runs from x 500 to 680, 180 wide, plus the same 3 pixels allowed for Home's outline.
        QVERIFY(view.mask().boundingRect().width() <= 183);
    }

    void overlayWithoutAScene()
    {
        controller->sceneStack().popScene();
        View &view = controller->view();
        view.initializeOverlay(controller->sceneStack().currentScene()); // must not touch the missing scene
        QVERIFY(!view.scene());
        QVERIFY(view.testAttribute(Qt::WA_TranslucentBackground));
        view.showOverlay();
        QVERIFY(view.isVisible());
        QCOMPARE(view.geometry(), QGuiApplication::primaryScreen()->geometry());
        // One pixel instead of an empty region, which Qt treats as no mask at all: the window
        // would then cover the whole screen.
        QCOMPARE(view.mask(), QRegion(0, 0, 1, 1)); // nothing to show
    }

private:
    std::unique_ptr<vektest::IsolatedEnvironment> env;
    std::unique_ptr<MainController> controller;
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestView)
#include "tst_view.moc"
