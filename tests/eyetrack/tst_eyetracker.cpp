// SPDX-License-Identifier: GPL-3.0-or-later
// The eye-tracking worker in its thread, fed by video files made from recorded
// footage and by a camera that is unplugged and plugged back: calibration,
// tracking, stop requests, camera failures and returns.
#include "eyetrack/eyeevents.h"
#include "eyetrack/eyes.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/framesource.h"
#include "eyetrack/workerthread.h"
#include "footage.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using namespace eyetrack;

namespace {
// The socket of a USB camera, driven by the test thread while the worker uses
// the camera.
struct CameraSocket
{
    void unplug() { plugged = false; }
    void plug()
    {
        ++generation;
        plugged = true;
    }
    std::atomic<bool> plugged { true };
    std::atomic<int> generation { 0 }; // one more at every plug
    std::atomic<int> opens { 0 }; // open attempts, failed or not
    QStringList videos; // what the camera shows at each plug (the last one repeats); set before the start
};

// A camera as the kernel presents it: while it is unplugged an open fails and
// every read fails at once; a capture opened before it went away stays dead
// after it is back, until it is opened again. While plugged it shows the video
// of the current plug, looped, at its frame rate: a live camera never ends.
class FakeCamera : public FrameSource
{
public:
    explicit FakeCamera(std::shared_ptr<CameraSocket> socket)
        : socket(std::move(socket))
    {
    }
    bool open(const QString &) override
    {
        ++socket->opens;
        FrameSource::release();
        if (!socket->plugged) {
            setErrorString(QStringLiteral("no device /dev/video0"));
            return false;
        }
        openedIn = socket->generation;
        video = socket->videos.at(std::min<int>(openedIn, socket->videos.size() - 1));
        return FrameSource::open(video);
    }
    bool isFile() const override { return false; }
    bool read(cv::Mat &frame) override
    {
        if (!socket->plugged || socket->generation != openedIn || !isOpened()) {
            frame.release();
            return false;
        }
        if (FrameSource::read(frame))
            return true;
        return FrameSource::open(video) && FrameSource::read(frame);
    }

private:
    std::shared_ptr<CameraSocket> socket;
    int openedIn = -1;
    QString video;
};

// Records, in the main thread, what the worker announced and when.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(EyeEvents *cb)
    {
        clock.start();
        connect(cb, &EyeEvents::looked, this, [this](Direction d) { add(lookName(d)); });
        connect(cb, &EyeEvents::blinked, this, [this] { add("blink"); });
        connect(cb, &EyeEvents::calibrating, this, [this](bool on) { add(on ? "help+" : "help-"); });
        connect(cb, &EyeEvents::eyesProblem, this, [this](bool on) { add(on ? "problem+" : "problem-"); });
        connect(cb, &EyeEvents::cameraMissing, this, [this] { add("nodevice"); });
        connect(cb, &EyeEvents::cameraBack, this, [this] { add("back"); });
        // The times that matter are taken when the worker emits, in its thread: the
        // queued deliveries above may bunch up when this thread is slow.
        connect(
            cb, &EyeEvents::looked, this,
            [this](Direction d) {
                if (d == TOP)
                    stamp("top");
            },
            Qt::DirectConnection);
        connect(
            cb, &EyeEvents::calibrating, this, [this](bool on) { stamp(on ? "help+" : "help-"); },
            Qt::DirectConnection);
    }
    static const char *lookName(Direction d)
    {
        switch (d) {
        case TOP:
            return "top";
        case RIGHT:
            return "right";
        case BOTTOM:
            return "bottom";
        case LEFT:
            return "left";
        case UNKNOWN:
            return "unknown";
        }
        return "?";
    }
    void add(const char *event) { events << QString::fromLatin1(event); }
    // First emission of an event, in ms since the recorder was made.
    void stamp(const char *event)
    {
        QMutexLocker locker(&stampMutex);
        const QString name = QString::fromLatin1(event);
        if (!stamps.contains(name))
            stamps.insert(name, clock.elapsed());
    }
    // Events without the eyes-problem verdicts.
    QStringList main() const
    {
        QStringList out;
        for (const QString &e : events)
            if (!e.startsWith(QLatin1String("problem")))
                out << e;
        return out;
    }
    qint64 timeOf(const QString &event)
    {
        QMutexLocker locker(&stampMutex);
        return stamps.value(event, -1);
    }
    QStringList events;
    QMutex stampMutex;
    QHash<QString, qint64> stamps;
    QElapsedTimer clock;
};

// One activation wired as its thread wires it: the tracker deletes itself when
// its work is done, so it is stopped through its stop request, never called once
// it may have ended.
struct Worker
{
    Worker(EyeEvents *cb, const QString &source, std::unique_ptr<FrameSource> camera = nullptr)
    {
        thread = new WorkerThread;
        tracker = new EyeTrack(cb, vektest::buildDir() + QStringLiteral("/share"));
        tracker->setSource(source);
        if (camera)
            tracker->setFrameSource(std::move(camera));
        stop = tracker->stopRequest();
        tracker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, tracker, [t = tracker] { result = t->runTracker(); });
        QObject::connect(tracker, &EyeTrack::finished, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(tracker, &EyeTrack::finished, tracker, &QObject::deleteLater);
        result = true;
        thread->start();
    }
    ~Worker()
    {
        stop->request();
        thread->join();
        delete thread;
    }
    WorkerThread *thread;
    EyeTrack *tracker; // valid only while the thread runs
    std::shared_ptr<TrackerStop> stop;
    static inline std::atomic<bool> result { true };
};

// Records the ten templates of a user looking at the camera, as a calibration
// would.
bool recordTemplates()
{
    EyeEvents cb;
    EyeTrack recorder(&cb, vektest::buildDir() + QStringLiteral("/share"));
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    for (int n = TOP; n <= UNKNOWN; ++n) {
        if (!recorder.searchFrame(footage::lookFrame(base, Direction(n)))
            || !recorder.eyes().train(Direction(n)))
            return false;
    }
    return recorder.eyes().loadTemplates();
}

} // namespace

class TestEyeTracker : public QObject
{
    Q_OBJECT

    // Per-user data (the calibration's templates) stays out of the real home.
    QTemporaryDir dataHome;

private Q_SLOTS:
    void initTestCase();
    void calibrationThenTracking();
    void stopWhileCalibrationWaitsForEyes();
    void missingCameraWaitsForStop();
    void cameraComesBack_data();
    void cameraComesBack();
    void stopWhileWaitingForTheCamera();
};

void TestEyeTracker::initTestCase()
{
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    if (footage::sampleFrames().size() <= size_t(footage::BaseFrame))
        QSKIP("the opencv-doc sample video is not installed");
}

void TestEyeTracker::calibrationThenTracking()
{
    vektest::IsolatedEnvironment env;
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    Eyes::setLastDirection(UNKNOWN);
    EyeTrack::resetSharedState();
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    auto look = [&](Direction d) { return footage::lookFrame(base, d); };
    // Each calibration step ends on the first frame with two eyes more than two
    // seconds after the previous one (at about 4, 6, 8, 10 and 12 s); each
    // segment covers its step's end with a margin on both sides.
    const QString video = env.filePath(QStringLiteral("session.avi"));
    QVERIFY(footage::writeVideo(video,
        { { look(TOP), 5.5 }, { look(RIGHT), 2.0 }, { look(BOTTOM), 2.0 }, { look(LEFT), 2.0 },
            { look(UNKNOWN), 3.5 }, { footage::blinkFrame(base), 2.0 }, { look(UNKNOWN), 1.0 },
            { look(LEFT), 2.0 }, { look(UNKNOWN), 2.0 } },
        15.0));

    EyeEvents cb;
    Recorder rec(&cb);
    {
        Worker worker(&cb, video);
        // The file ends at 22 s: the camera is then lost and reported.
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("nodevice")), 40000);
        QVERIFY(worker.tracker->failedReads() < 20); // backed off, not spinning
        // A video file that has ended stands for a camera gone for good: it is
        // not tried again, and the worker waits to be disabled.
        QTest::qWait(int(EyeTrack::CameraRetryMs) + 500);
        QVERIFY(!worker.thread->isFinished());
        QVERIFY(!rec.events.contains(QStringLiteral("back")));
        worker.stop->request();
        QVERIFY(worker.thread->wait(2000));
        QCOMPARE(Worker::result, false);
        QVERIFY(env.logContains(QStringLiteral("eye tracking waits to be disabled")));
    }

    const QStringList events = rec.main();
    const int helpOff = events.indexOf(QStringLiteral("help-"));
    QVERIFY2(helpOff > 0, qPrintable(events.join(' ')));
    QCOMPARE(events.mid(0, helpOff + 1),
        (QStringList { "help+", "top", "right", "bottom", "left", "unknown", "help-" }));
    // Steps last more than two seconds each; the first waits two seconds too.
    QVERIFY(rec.timeOf("top") - rec.timeOf("help+") >= 2000);
    QVERIFY(rec.timeOf("help-") - rec.timeOf("top") >= 10000);
    for (const char *eye : { "LEFTEYE_", "RIGHTEYE_" })
        for (int n = 1; n <= 5; ++n)
            QVERIFY(
                QFile::exists(Eyes::userTemplateFolder() + QLatin1String(eye) + QString::number(n) + ".png"));

    // Tracking: the closed eyes validate, the look to the left moves, the
    // neutral gaze afterwards is reported, then the lost camera.
    const QStringList tracking = events.mid(helpOff + 1);
    QVERIFY2(tracking.count(QStringLiteral("blink")) >= 2, qPrintable(tracking.join(' ')));
    const int blink = tracking.indexOf(QStringLiteral("blink"));
    const int left = tracking.indexOf(QStringLiteral("left"));
    QVERIFY2(left > blink, qPrintable(tracking.join(' ')));
    QCOMPARE(tracking.count(QStringLiteral("left")), 1);
    QVERIFY(tracking.indexOf(QStringLiteral("unknown"), left) > left);
    QCOMPARE(tracking.last(), QStringLiteral("nodevice"));
    QVERIFY(!tracking.contains(QStringLiteral("top")));
    QDir(Eyes::userTemplateFolder()).removeRecursively();
}

void TestEyeTracker::stopWhileCalibrationWaitsForEyes()
{
    // Nobody in front of the camera: the calibration waits for two eyes, yet a
    // stop request ends the worker within about a frame, with the help closed
    // and no second calibration.
    vektest::IsolatedEnvironment env;
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    const QString video = env.filePath(QStringLiteral("empty.avi"));
    QVERIFY(footage::writeVideo(video, { { footage::emptyFrame(base), 30.0 } }, 15.0));
    EyeEvents cb;
    Recorder rec(&cb);
    Worker worker(&cb, video);
    QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("top")), 10000);
    QTest::qWait(500);
    QElapsedTimer stop;
    stop.start();
    worker.stop->request();
    QVERIFY(worker.thread->wait(3000));
    // Without eyes in view the calibration would wait forever; the stop ends it
    // after the frame at hand (bounded by the wait above, generously for slow hosts).
    QVERIFY2(stop.elapsed() < 2500, qPrintable(QString::number(stop.elapsed())));
    QCOMPARE(Worker::result, true);
    QTRY_COMPARE(rec.main(), (QStringList { "help+", "top", "help-" }));
}

void TestEyeTracker::missingCameraWaitsForStop()
{
    vektest::IsolatedEnvironment env;
    EyeEvents cb;
    Recorder rec(&cb);
    Worker worker(&cb, env.filePath(QStringLiteral("no-such-camera.avi")));
    QTRY_COMPARE(rec.events, QStringList { "nodevice" });
    QTest::qWait(300);
    QVERIFY(!worker.thread->isFinished());
    worker.stop->request();
    QVERIFY(worker.thread->wait(2000));
    QCOMPARE(Worker::result, false);
    QCOMPARE(rec.events, QStringList { "nodevice" });
    QVERIFY(env.logContains(QStringLiteral("Cannot open the camera")));
}

void TestEyeTracker::cameraComesBack_data()
{
    // When the camera goes: "" absent from the start, or right after that event.
    QTest::addColumn<QString>("goneAfter");
    // Whether a complete set of templates was recorded before the start (by an
    // earlier session, perhaps of another person).
    QTest::addColumn<bool>("recorded");
    // Whether a calibration runs once the camera is back.
    QTest::addColumn<bool>("calibrates");
    // A session that has not calibrated since its start calibrates when its
    // camera first delivers, whatever templates are on file; one that has
    // calibrated goes on with its own templates when the camera returns.
    QTest::newRow("busy at the start, templates recorded") << "" << true << true;
    QTest::newRow("busy at the start, no templates") << "" << false << true;
    QTest::newRow("unplugged during the calibration") << "top" << true << true;
    QTest::newRow("unplugged while tracking") << "help-" << false << false;
}

void TestEyeTracker::cameraComesBack()
{
    QFETCH(QString, goneAfter);
    QFETCH(bool, recorded);
    QFETCH(bool, calibrates);
    vektest::IsolatedEnvironment env;
    QDir(Eyes::userTemplateFolder()).removeRecursively();
    if (recorded)
        QVERIFY(recordTemplates());
    Eyes::setLastDirection(UNKNOWN);
    EyeTrack::resetSharedState();
    const cv::Mat &base = footage::sampleFrames().at(footage::BaseFrame);
    auto look = [&](Direction d) { return footage::lookFrame(base, d); };
    // First plug: the calibration's looks in turn; then the user looks to the left
    // now and then.
    const QString calibration = env.filePath(QStringLiteral("calibration.avi"));
    QVERIFY(footage::writeVideo(calibration,
        { { look(TOP), 5.5 }, { look(RIGHT), 2.0 }, { look(BOTTOM), 2.0 }, { look(LEFT), 2.0 },
            { look(UNKNOWN), 30.0 } },
        15.0));
    const QString later = env.filePath(QStringLiteral("later.avi"));
    QVERIFY(footage::writeVideo(later, { { look(UNKNOWN), 1.0 }, { look(LEFT), 1.5 } }, 15.0));

    auto socket = std::make_shared<CameraSocket>();
    socket->videos = QStringList { calibration, later };
    socket->plugged = !goneAfter.isEmpty();
    EyeEvents cb;
    Recorder rec(&cb);
    Worker worker(&cb, QStringLiteral("0"), std::make_unique<FakeCamera>(socket));
    if (!goneAfter.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(goneAfter), 30000);
        socket->unplug();
    }
    QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("nodevice")), 5000);
    // Tried again quietly, every two seconds, while it is gone.
    const int opensAtLoss = socket->opens;
    QTRY_VERIFY_WITH_TIMEOUT(socket->opens >= opensAtLoss + 2, 6000);
    QVERIFY(!rec.events.contains(QStringLiteral("back")));
    socket->plug();
    QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("back")), 5000);

    const int back = rec.events.indexOf(QStringLiteral("back"));
    if (calibrates) {
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.indexOf(QStringLiteral("top"), back) > back, 5000);
        QCOMPARE(rec.events.indexOf(QStringLiteral("help+"), back), back + 1);
    } else {
        // Straight back to tracking with the templates it has: the looks to the
        // left flow again.
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.indexOf(QStringLiteral("left"), back) > back, 8000);
        QCOMPARE(rec.events.indexOf(QStringLiteral("help+"), back), -1);
    }
    worker.stop->request();
    QVERIFY(worker.thread->wait(3000));
    QCOMPARE(Worker::result, true);
    // One line when the camera went, one when it came back.
    const QStringList log = env.logLines();
    QCOMPARE(log.filter(QStringLiteral("Cannot open the camera")).size()
            + log.filter(QStringLiteral("No frame from the camera")).size(),
        1);
    QCOMPARE(log.filter(QStringLiteral("The camera 0 is back")).size(), 1);
    QCOMPARE(rec.events.count(QStringLiteral("nodevice")), 1);
    QCOMPARE(rec.events.count(QStringLiteral("back")), 1);
    QDir(Eyes::userTemplateFolder()).removeRecursively();
}

void TestEyeTracker::stopWhileWaitingForTheCamera()
{
    // A stop ends the wait for a camera at once, not at the next attempt.
    vektest::IsolatedEnvironment env;
    auto socket = std::make_shared<CameraSocket>();
    socket->videos = QStringList { env.filePath(QStringLiteral("never.avi")) };
    socket->unplug();
    EyeEvents cb;
    Recorder rec(&cb);
    Worker worker(&cb, QStringLiteral("0"), std::make_unique<FakeCamera>(socket));
    QTRY_VERIFY_WITH_TIMEOUT(socket->opens == 2, 5000); // the first attempt again
    QElapsedTimer stop;
    stop.start();
    worker.stop->request();
    // Bounded well below the two seconds of a retry interval.
    QVERIFY(worker.thread->wait(1500));
    QVERIFY2(stop.elapsed() < 1500, qPrintable(QString::number(stop.elapsed())));
    QCOMPARE(socket->opens.load(), 2);
    QCOMPARE(Worker::result, false);
    QTRY_COMPARE(rec.events, QStringList { "nodevice" });
}

QTEST_MAIN(TestEyeTracker)
#include "tst_eyetracker.moc"
