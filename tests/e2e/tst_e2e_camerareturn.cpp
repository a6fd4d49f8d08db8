// SPDX-License-Identifier: GPL-3.0-or-later
// A camera that comes while eye tracking waits for it, in the real program on a
// real X server: the camera (a video file) appears after Enable; the no-camera
// message goes, the session calibrates (the templates on file are an earlier
// session's) and the gaze keys then reach the overlay.
#include "actions/registration.h"
#include "app/maincontroller.h"
#include "app/systray.h"
#include "eyetrack/eyeevents.h"
#include "eyetrack/eyes.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/feedbackwindow.h"
#include "footage.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <QtTest>

using namespace eyetrack;

class TestE2eCameraReturn : public QObject
{
    Q_OBJECT

    QTemporaryDir dataHome;

private Q_SLOTS:
    void initTestCase();
    void cameraThatComesLaterIsCalibrated();
};

void TestE2eCameraReturn::initTestCase()
{
    vektest::showDebugLines(); // the actions' traces are read
    if (footage::sampleFrames().size() <= size_t(footage::BaseFrame))
        QSKIP("the opencv-doc sample video is not installed");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    registerActionTypes(); // as the program does at start-up
}

void TestE2eCameraReturn::cameraThatComesLaterIsCalibrated()
{
    vektest::IsolatedEnvironment env;
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    auto look = [&](Direction d) { return footage::lookFrame(base, d); };

    // The templates of an earlier session, all of the neutral gaze: they cannot
    // tell one look from another.
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    const QString earlierTemplate = Eyes::userTemplateFolder() + QStringLiteral("LEFTEYE_4.png");
    {
        EyeEvents cb;
        EyeTrack recorder(&cb, vektest::buildDir() + QStringLiteral("/share"));
        for (int n = TOP; n <= UNKNOWN; ++n) {
            QVERIFY(recorder.searchFrame(look(UNKNOWN)));
            QVERIFY(recorder.eyes().train(Direction(n)));
        }
        QVERIFY(recorder.eyes().loadTemplates());
    }
    const QByteArray earlier = [&] {
        QFile file(earlierTemplate);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!earlier.isEmpty());
    Eyes::setLastDirection(UNKNOWN);
    EyeTrack::resetSharedState();

    // The camera is not there at Enable; it is ready beside, under another name.
    // Once there it shows the calibration's looks in turn (each step ends about
    // two seconds after the previous one), then a look to the left.
    const QString camera = env.filePath(QStringLiteral("camera.avi"));
    const QString ready = env.filePath(QStringLiteral("ready.avi"));
    QVERIFY(footage::writeVideo(ready,
        { { look(TOP), 5.5 }, { look(RIGHT), 2.0 }, { look(BOTTOM), 2.0 }, { look(LEFT), 2.0 },
            { look(UNKNOWN), 3.5 }, { look(LEFT), 2.0 }, { look(UNKNOWN), 6.0 } },
        15.0));
    vektest::setSetting(QStringLiteral("eyetrack/camera"), camera);

    Systray tray;
    MainController &controller = tray.controller();
    View &view = controller.view();
    tray.startAction()->trigger();
    QTRY_VERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.isActiveWindow(), 5000);

    bool helpSeen = false;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (FeedbackWindow *gui = qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow()))
            helpSeen = helpSeen || gui->help()->isVisible();
    });
    sampler.start(20);

    tray.startEyeTrackingAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->noDevice()->isVisible(), 5000);
    QVERIFY(!view.isVisible());
    // Tried again quietly while it is not there.
    QTest::qWait(int(EyeTrack::CameraRetryMs) + 500);
    QVERIFY(qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->noDevice()->isVisible());

    QVERIFY(!helpSeen);
    QVERIFY(QFile::rename(ready, camera));
    QTRY_VERIFY_WITH_TIMEOUT(
        !qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->noDevice()->isVisible(), 5000);
    // The calibration: its help hides the overlay until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(helpSeen, 5000);
    QVERIFY(!view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        !qobject_cast<FeedbackWindow *>(controller.eyeTrackingWindow())->help()->isVisible(), 30000);
    QTRY_VERIFY(view.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(view.isActiveWindow(), 3000);
    // The templates are this session's.
    QFile recorded(earlierTemplate);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QVERIFY(recorded.readAll() != earlier);
    // The look to the left, read with them, reaches the overlay as a key.
    const QString moveLeft = QStringLiteral("MoveAction::exec ") + QString::number(Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(env.logContains(moveLeft), 10000);

    const QStringList log = env.logLines();
    QCOMPARE(log.filter(QStringLiteral("Cannot open the camera")).size(), 1);
    QCOMPARE(log.filter(QStringLiteral("is back")).size(), 1);

    // Disable ends everything at once.
    tray.startEyeTrackingAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isEyeTrackingEnabled(), 3000);
    QVERIFY(view.isVisible());
    QDir(Eyes::userTemplateFolder()).removeRecursively();
}

QTEST_MAIN(TestE2eCameraReturn)
#include "tst_e2e_camerareturn.moc"
