// The eye-tracking worker in its thread, fed by video files made from recorded
// footage: calibration, tracking, stop requests and camera failures.
#include "eyetrack/eyes.h"
#include "eyetrack/eyesactionscallback.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/qthreadex.h"
#include "footage.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

using namespace eyetrack;

namespace {
// Records, in the main thread, what the worker announced and when.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(eyes_actions_callback *cb)
    {
        clock.start();
        connect(cb, &eyes_actions_callback::Sig_LookTop, this, [this] { add("top"); });
        connect(cb, &eyes_actions_callback::Sig_LookRight, this, [this] { add("right"); });
        connect(cb, &eyes_actions_callback::Sig_LookBottom, this, [this] { add("bottom"); });
        connect(cb, &eyes_actions_callback::Sig_LookLeft, this, [this] { add("left"); });
        connect(cb, &eyes_actions_callback::Sig_LookUnknown, this, [this] { add("unknown"); });
        connect(cb, &eyes_actions_callback::Sig_BlinkDouble, this, [this] { add("blink"); });
        connect(cb, &eyes_actions_callback::Sig_BlinkLeft, this, [this] { add("blinkleft"); });
        connect(cb, &eyes_actions_callback::Sig_BlinkRight, this, [this] { add("blinkright"); });
        connect(cb, &eyes_actions_callback::Sig_DisplayHelp, this,
            [this](bool on) { add(on ? "help+" : "help-"); });
        connect(cb, &eyes_actions_callback::Sig_EyesProblem, this,
            [this](bool on) { add(on ? "problem+" : "problem-"); });
        connect(cb, &eyes_actions_callback::Sig_No_Device, this, [this] { add("nodevice"); });
        // The times that matter are taken when the worker emits, in its thread: the
        // queued deliveries above may bunch up when this thread is slow.
        connect(cb, &eyes_actions_callback::Sig_LookTop, this, [this] { stamp("top"); }, Qt::DirectConnection);
        connect(cb, &eyes_actions_callback::Sig_DisplayHelp, this,
            [this](bool on) { stamp(on ? "help+" : "help-"); }, Qt::DirectConnection);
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

// One activation wired as the controller wires it.
struct Worker
{
    Worker(eyes_actions_callback *cb, const QString &source)
    {
        thread = new QThreadEx;
        tracker = new EyeTrack(cb, vektest::buildDir() + QStringLiteral("/share"));
        tracker->setSource(source);
        tracker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, tracker, [t = tracker] { result = t->run_tracker(); });
        QObject::connect(tracker, &EyeTrack::finished, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(tracker, &EyeTrack::finished, tracker, &QObject::deleteLater);
        finished = std::make_unique<QSignalSpy>(thread, &QThread::finished);
        result = true;
        thread->start();
    }
    ~Worker()
    {
        if (thread) {
            if (!thread->isFinished()) {
                tracker->stop_tracker();
                thread->wait();
            }
            delete thread;
        }
    }
    QThreadEx *thread;
    EyeTrack *tracker;
    std::unique_ptr<QSignalSpy> finished;
    static inline bool result = true;
};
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

    eyes_actions_callback cb;
    Recorder rec(&cb);
    {
        Worker worker(&cb, video);
        // The file ends at 22 s: the camera is then lost and reported.
        QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("nodevice")), 40000);
        QVERIFY(worker.tracker->failedReads() < 20); // backed off, not spinning
        QVERIFY(!worker.thread->isFinished()); // waits to be disabled
        worker.tracker->stop_tracker();
        QVERIFY(worker.thread->wait(2000));
        QCOMPARE(Worker::result, false);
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
    QVERIFY(
        !tracking.contains(QStringLiteral("blinkleft")) && !tracking.contains(QStringLiteral("blinkright")));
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
    eyes_actions_callback cb;
    Recorder rec(&cb);
    Worker worker(&cb, video);
    QTRY_VERIFY_WITH_TIMEOUT(rec.events.contains(QStringLiteral("top")), 10000);
    QTest::qWait(500);
    QElapsedTimer stop;
    stop.start();
    worker.tracker->stop_tracker();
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
    eyes_actions_callback cb;
    Recorder rec(&cb);
    Worker worker(&cb, env.filePath(QStringLiteral("no-such-camera.avi")));
    QTRY_COMPARE(rec.events, QStringList { "nodevice" });
    QTest::qWait(300);
    QVERIFY(!worker.thread->isFinished());
    worker.tracker->stop_tracker();
    QVERIFY(worker.thread->wait(2000));
    QCOMPARE(Worker::result, false);
    QCOMPARE(rec.events, QStringList { "nodevice" });
    QVERIFY(env.logContains(QStringLiteral("Cannot open the camera")));
}

QTEST_MAIN(TestEyeTracker)
#include "tst_eyetracker.moc"
