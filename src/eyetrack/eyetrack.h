#pragma once

#include "eyetrack/framesource.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace eyetrack {

class Eyes;
class ObjectDetect;
class eyes_actions_callback;

// The eye-tracking worker: opens the camera, calibrates the eye templates, then
// finds the face and eyes frame after frame and classifies them until it is told
// to stop. run_tracker runs in a thread of its own; everything it has to tell is
// emitted on the callback object.
class EyeTrack : public QObject
{
    Q_OBJECT

public:
    EyeTrack(eyes_actions_callback *callback, const QString &dataDirectory, QObject *parent = nullptr);
    ~EyeTrack() override;

    // Camera source ("0", "1"... or a video file path); the setting
    // "eyetrack/camera" by default.
    void setSource(const QString &source) { m_source = source; }
    QString source() const { return m_source; }

    // Grabs and searches frames until one shows a face with exactly two eyes, or
    // timeLimitMs has passed (a negative limit never passes; a stop request or a
    // lost camera also ends the search). True when two eyes were found.
    bool detect_eyes(qint64 timeLimitMs);
    // One search on a given colour frame (grey conversion, face, eyes inside the
    // face, eyes-problem window); true when a face with two eyes was found.
    bool search_frame(const cv::Mat &bgr);
    // Records the ten eye templates while the arrows light in turn.
    bool calibrate();
    // The tracking loop.
    void track();

    bool isRunning() const { return running.load(); }
    // Whether the camera could not be opened or stopped delivering frames.
    bool deviceLost() const { return m_deviceLost; }
    // Whether the last detect_eyes attempt got a frame at all.
    bool frameRead() const { return m_frameRead; }
    // Failed frame reads since the last good one.
    int failedReads() const { return failures; }

    ObjectDetect &faceDetector() { return *m_faceDetector; }
    Eyes &eyes() { return *m_eyes; }
    FrameSource &capture() { return m_capture; }
    // Eyes found in the last frame with a face.
    static int eyeCount();
    // Forgets the detection state shared by all trackers (frames, eyes-problem
    // window).
    static void resetSharedState();

    // Time a failing camera is given before the no-camera message (ms).
    static constexpr qint64 DeviceLossMs = 1000;

public Q_SLOTS:
    // The whole work of the tracker, in the worker thread. False when the camera
    // could not be opened or was lost.
    bool run_tracker();
    // Asks the worker to stop; safe from any thread (called directly, not queued).
    void stop_tracker();

Q_SIGNALS:
    void finished();

private:
    bool readFrame(cv::Mat &frame);
    void reportDeviceLost();
    void waitForStop();

    FrameSource m_capture;
    ObjectDetect *m_faceDetector;
    Eyes *m_eyes;
    eyes_actions_callback *callback;
    std::atomic<bool> running { false };
    std::atomic<bool> stopRequested { false };
    QString m_source;
    bool m_deviceLost = false;
    bool m_frameRead = false;
    qint64 failingSince = -1; // ms, monotonic; -1 while reads succeed
    int failures = 0;
};

} // namespace eyetrack
