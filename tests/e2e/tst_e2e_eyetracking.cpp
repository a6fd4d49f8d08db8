// SPDX-License-Identifier: GPL-3.0-or-later
// Eye tracking in the real program on a real X server, with a video file made
// from recorded footage as the camera: enabling it from the tray, calibration,
// gaze keys reaching the overlay, disabling, a missing camera and quitting.
#include "actions/registration.h"
#include "app/maincontroller.h"
#include "app/systray.h"
#include "eyetrack/eyes.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/feedbackwindow.h"
#include "footage.h"
#include "navigation/abstractscene.h"
#include "platform/log.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <QtTest>

using namespace eyetrack;

class TestE2eEyeTracking : public QObject
{
    Q_OBJECT

    QTemporaryDir dataHome;
    std::unique_ptr<vektest::IsolatedEnvironment> env;
    QString video;

    static bool guiExists()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<FeedbackWindow *>(w))
                return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void calibrateThenSteerWithTheEyes();
    void missingCameraShowsTheMessageUntilDisabled();
    void quittingWhileTrackingEndsTheWorker();
};

void TestE2eEyeTracking::initTestCase()
{
    vektest::showDebugLines(); // the actions' traces are read
    if (footage::sampleFrames().size() <= size_t(footage::BaseFrame))
        QSKIP("the opencv-doc sample video is not installed");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    env = std::make_unique<vektest::IsolatedEnvironment>();
    registerActionTypes(); // as the program does at start-up
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    auto look = [&](Direction d) { return footage::lookFrame(base, d); };
    // Calibration steps end at about 4, 6, 8, 10 and 12 s; then a short blink
    // (shorter than half an eyes-problem window), a look to the left, and the
    // neutral gaze.
    video = env->filePath(QStringLiteral("camera.avi"));
    QVERIFY(footage::writeVideo(video,
        { { look(TOP), 5.5 }, { look(RIGHT), 2.0 }, { look(BOTTOM), 2.0 }, { look(LEFT), 2.0 },
            { look(UNKNOWN), 3.5 }, { footage::blinkFrame(base), 0.8 }, { look(UNKNOWN), 2.2 },
            { look(LEFT), 2.0 }, { look(UNKNOWN), 4.0 } },
        15.0));
}

void TestE2eEyeTracking::cleanupTestCase()
{
    env.reset();
}

void TestE2eEyeTracking::calibrateThenSteerWithTheEyes()
{
    vektest::setSetting(QStringLiteral("eyetrack/camera"), video);
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    Eyes::setLastDirection(UNKNOWN);
    Systray tray;
    MainController &controller = tray.controller();
    View &view = controller.view();

    tray.startAction()->trigger();
    QTRY_VERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.isActiveWindow(), 5000);
    QVERIFY(controller.sceneStack().currentScene()
        && controller.sceneStack().currentScene()->hasName(QStringLiteral("Home")));

    // What the feedback window shows, sampled while it exists.
    QStringList arrows;
    bool helpSeen = false, viewHiddenDuringHelp = true;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        FeedbackWindow *gui = qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow());
        if (!gui)
            return;
        QString lit = QStringLiteral("-");
        if (gui->top()->isSelected())
            lit = QStringLiteral("T");
        else if (gui->right()->isSelected())
            lit = QStringLiteral("R");
        else if (gui->bottom()->isSelected())
            lit = QStringLiteral("B");
        else if (gui->left()->isSelected())
            lit = QStringLiteral("L");
        if (arrows.isEmpty() || arrows.last() != lit)
            arrows << lit;
        if (gui->help()->isVisible()) {
            helpSeen = true;
            viewHiddenDuringHelp = viewHiddenDuringHelp && !view.isVisible();
        }
    });
    sampler.start(20);

    tray.startEyeTrackingAction()->trigger();
    QCOMPARE(tray.startEyeTrackingAction()->text(), QStringLiteral("Disable EyeTracking"));
    QVERIFY(controller.isEyeTrackingEnabled());
    QVERIFY(guiExists());
    QTRY_VERIFY_WITH_TIMEOUT(helpSeen, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->help()->isVisible(), 40000);
    QVERIFY(viewHiddenDuringHelp);
    QCOMPARE(arrows, (QStringList { "-", "T", "R", "B", "L", "-" }));
    for (const char *eye : { "LEFTEYE_", "RIGHTEYE_" })
        for (int n = 1; n <= 5; ++n)
            QVERIFY(
                QFile::exists(Eyes::userTemplateFolder() + QLatin1String(eye) + QString::number(n) + ".png"));
    QTRY_VERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.isActiveWindow(), 3000);
    // The blink validates the focused box (Home's first entry opens the
    // "Navigation" menu, whose first entry opens "Home" again).
    QTRY_VERIFY_WITH_TIMEOUT(env->logContains(QStringLiteral("ValidAction::exec")), 15000);
    // The look to the left moves the focus in the menu in front.
    const QString moveLeft = QStringLiteral("MoveAction::exec ") + QString::number(Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(env->logContains(moveLeft), 15000);
    const QStringList log = env->logLines();
    const int validations = log.filter(QStringLiteral("ValidAction::exec")).size();
    QCOMPARE(log.filter(QStringLiteral("MoveAction::exec")).size(), 1);
    QVERIFY(log.filter(moveLeft).size() == 1);
    AbstractScene *front = controller.sceneStack().currentScene();
    QVERIFY(front);
    QCOMPARE(front->name(), validations % 2 ? QStringLiteral("Navigation") : QStringLiteral("Home"));
    QVERIFY(front->focusedItem() != front->itemList().first());
    // No key reached the overlay during the calibration: the only moves and
    // validations are the tracking ones.
    QVERIFY(validations <= 2);

    // Disable: the worker ends, the window goes, the overlay stays.
    tray.startEyeTrackingAction()->trigger();
    QCOMPARE(tray.startEyeTrackingAction()->text(), QStringLiteral("Enable EyeTracking"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isEyeTrackingEnabled(), 3000);
    QVERIFY(!guiExists());
    QVERIFY(!controller.eyeTracker());
    QVERIFY(view.isVisible());
    QDir(Eyes::userTemplateFolder()).removeRecursively();
}

void TestE2eEyeTracking::missingCameraShowsTheMessageUntilDisabled()
{
    vektest::setSetting(QStringLiteral("eyetrack/camera"), env->filePath(QStringLiteral("unplugged.avi")));
    Systray tray;
    MainController &controller = tray.controller();
    View &view = controller.view();
    tray.startAction()->trigger();
    QTRY_VERIFY(view.isVisible());

    tray.startEyeTrackingAction()->trigger();
    QVERIFY(controller.isEyeTrackingEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->noDevice()->isVisible(), 5000);
    QVERIFY(!view.isVisible());
    QVERIFY(!qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->help()->isVisible());
    QTest::qWait(300);
    QVERIFY(controller.isEyeTrackingEnabled()); // the message stays

    tray.startEyeTrackingAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isEyeTrackingEnabled(), 3000);
    QVERIFY(!guiExists());
    QVERIFY(view.isVisible());

    // Enabling again right after disabling waits for the previous worker.
    tray.startEyeTrackingAction()->trigger();
    tray.startEyeTrackingAction()->trigger();
    tray.startEyeTrackingAction()->trigger();
    QVERIFY(controller.isEyeTrackingEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())
            && qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->noDevice()->isVisible(),
        5000);
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows += qobject_cast<FeedbackWindow *>(w) ? 1 : 0;
    QCOMPARE(windows, 1);
    tray.startEyeTrackingAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isEyeTrackingEnabled(), 3000);
    QVERIFY(view.isVisible());
}

void TestE2eEyeTracking::quittingWhileTrackingEndsTheWorker()
{
    vektest::setSetting(QStringLiteral("eyetrack/camera"), video);
    QPointer<FeedbackWindow> gui;
    {
        Systray tray;
        tray.startAction()->trigger();
        tray.startEyeTrackingAction()->trigger();
        gui = qobject_cast<FeedbackWindow *>(tray.controller().eyeTrackingWindow());
        QTRY_VERIFY_WITH_TIMEOUT(gui->help()->isVisible(), 5000);
        // The tray goes with eye tracking on: the controller stops the worker
        // and waits for it (a thread destroyed while running would abort).
    }
    QVERIFY(gui.isNull());
    QVERIFY(!guiExists());
    QVERIFY(env->logContains(QStringLiteral("lbpcascade_frontalface.xml loaded successfully")));
}

QTEST_MAIN(TestE2eEyeTracking)
#include "tst_e2e_eyetracking.moc"
