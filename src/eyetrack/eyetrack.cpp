#include "eyetrack/eyetrack.h"

#include "app/log.h"
#include "eyetrack/elapsedclock.h"
#include "eyetrack/extdeque.h"
#include "eyetrack/eyes.h"
#include "eyetrack/eyesactionscallback.h"
#include "eyetrack/objectdetect.h"
#include "eyetrack/opencvtime.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace eyetrack {

namespace {
// Detection state shared by every tracker of the process (one runs at a time).
struct SharedDetection
{
    cv::Mat frame;
    cv::Mat grey; // reused from frame to frame; face and eye images are views into it
    extdeque<bool> eyesFoundHistory;
    ElapsedClock problemTimer; // never started: counts as long expired
    int eyeCount = 0;
};
SharedDetection &shared()
{
    static SharedDetection state;
    return state;
}
} // namespace

EyeTrack::EyeTrack(eyes_actions_callback *callback, const QString &dataDirectory, QObject *parent)
    : QObject(parent)
    , m_faceDetector(new ObjectDetect)
    , m_eyes(new Eyes(callback, dataDirectory))
    , callback(callback)
    , m_source(FrameSource::configured())
{
    m_faceDetector->load_cascade(
        QFile::encodeName(dataDirectory + QStringLiteral("/resources/lbpcascade_frontalface.xml")));
}

EyeTrack::~EyeTrack()
{
    delete m_faceDetector;
    delete m_eyes;
    m_capture.release();
}

int EyeTrack::eyeCount()
{
    return shared().eyeCount;
}

void EyeTrack::resetSharedState()
{
    shared() = SharedDetection();
}

void EyeTrack::stop_tracker()
{
    stopRequested.store(true);
    running.store(false);
}

void EyeTrack::reportDeviceLost()
{
    if (m_deviceLost)
        return;
    m_deviceLost = true;
    m_capture.release();
    Log::instance()->log(Log::Error,
        QStringLiteral("No frame from the camera ") + m_source
            + QStringLiteral(": eye tracking waits to be disabled"));
    if (callback)
        Q_EMIT callback->Sig_No_Device();
}

bool EyeTrack::readFrame(cv::Mat &frame)
{
    if (m_capture.read(frame)) {
        failingSince = -1;
        failures = 0;
        return true;
    }
    // A camera that has gone away fails at once: wait a little longer after each
    // failure instead of spinning, and give up after about a second.
    const qint64 now = ElapsedClock::monotonicNow();
    if (failingSince < 0)
        failingSince = now;
    if (now - failingSince >= DeviceLossMs) {
        reportDeviceLost();
        return false;
    }
    const unsigned long pause = std::min<unsigned long>(10ul << std::min(failures, 5), 250ul);
    ++failures;
    QThread::msleep(pause);
    return false;
}

bool EyeTrack::search_frame(const cv::Mat &bgr)
{
    SharedDetection &s = shared();
    try {
        {
            OpenCvTime::Scope timing;
            cv::cvtColor(bgr, s.grey, cv::COLOR_BGR2GRAY);
        }
        m_faceDetector->set_image(s.grey);
        const int faces = m_faceDetector->detect(1, cv::Size(200, 200), cv::Size(0, 0));
        if (faces == 0)
            return false;
        const cv::Mat face = s.grey(m_faceDetector->objects().front());
        ObjectDetect &eyeDetector = m_eyes->eyeDetector();
        eyeDetector.set_image(face);
        s.eyeCount = eyeDetector.detect(2, cv::Size(50, 37), cv::Size(0, 0));
        s.eyesFoundHistory.push_back(s.eyeCount != 0);
        if (s.problemTimer.elapsed() > 2000) {
            const bool verdict = s.eyesFoundHistory.most_frequent();
            if (callback)
                Q_EMIT callback->Sig_EyesProblem(!verdict);
            s.eyesFoundHistory.clear();
            s.problemTimer.restart();
        }
        return s.eyeCount == 2;
    } catch (const cv::Exception &e) {
        qDebug() << "Exception caught : " << e.what();
        return false;
    }
}

bool EyeTrack::detect_eyes(qint64 timeLimitMs)
{
    SharedDetection &s = shared();
    ElapsedClock attempt;
    attempt.start();
    for (;;) {
        m_frameRead = false;
        if (m_deviceLost)
            return false;
        if (readFrame(s.frame)) {
            m_frameRead = true;
            if (search_frame(s.frame))
                return true;
        }
        if (m_deviceLost)
            return false;
        // An unlimited search still ends on a stop request, so stopping never
        // waits for a face to appear.
        if (timeLimitMs < 0 && !running.load())
            return false;
        if (timeLimitMs >= 0 && attempt.elapsed() > timeLimitMs)
            return false;
    }
}

bool EyeTrack::calibrate()
{
    ElapsedClock clock;
    clock.start();
    if (callback)
        Q_EMIT callback->Sig_DisplayHelp(true);
    // The initial wait sleeps in short steps so that a stop request ends it.
    while (clock.elapsed() <= 2000 && running.load())
        QThread::msleep(10);
    if (running.load()) {
        if (callback)
            callback->emit_look(TOP);
        clock.restart();
        int n = 1;
        while (running.load() && n != 6 && !m_deviceLost) {
            if (!detect_eyes(-1))
                continue;
            if (m_eyes->train(static_cast<Direction>(n)) && clock.elapsed() > 2000) {
                ++n;
                if (callback)
                    callback->emit_look(n);
                clock.restart();
            }
        }
    }
    if (callback)
        Q_EMIT callback->Sig_DisplayHelp(false);
    return m_eyes->load_templates();
}

void EyeTrack::track()
{
    while (running.load() && !m_deviceLost) {
        detect_eyes(0);
        if (m_frameRead)
            m_eyes->process();
    }
}

void EyeTrack::waitForStop()
{
    while (!stopRequested.load())
        QThread::msleep(20);
}

bool EyeTrack::run_tracker()
{
    m_deviceLost = false;
    failingSince = -1;
    failures = 0;
    if (!m_capture.open(m_source)) {
        Log::instance()->log(Log::Error, QStringLiteral("Cannot open the camera ") + m_source);
        m_deviceLost = true;
        if (callback)
            Q_EMIT callback->Sig_No_Device();
        // The message stays until eye tracking is disabled; then the worker ends
        // like any other.
        waitForStop();
        Q_EMIT finished();
        return false;
    }
    running.store(!stopRequested.load());

    calibrate();
    if (running.load() && !m_deviceLost && !m_eyes->load_templates())
        calibrate();
    track();

    if (m_deviceLost)
        waitForStop();
    running.store(false);
    m_capture.release();
    Q_EMIT finished();
    return !m_deviceLost;
}

} // namespace eyetrack
