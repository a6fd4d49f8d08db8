// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/elapsedclock.h"
#include "eyetrack/eyeimage.h"
#include "eyetrack/eyetracktypes.h"
#include "eyetrack/history.h"
#include "eyetrack/objectdetect.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace eyetrack {

class EyeEvents;

// The eye templates and the per-frame classification: which eye image is which,
// the blink state and gaze direction of a frame, and the two windows (500 ms of
// blink states, 300 ms of directions) whose majorities become signals.
class Eyes
{
public:
    // Loads the eye cascade and the templates (printing whether they are
    // complete) and starts both window clocks. clock replaces the system time
    // source of the windows.
    Eyes(EyeEvents *callback, const QString &dataDirectory,
        ElapsedClock::TimeSource clock = ElapsedClock::TimeSource());
    virtual ~Eyes();

    ObjectDetect &eyeDetector() { return m_eyeDetector; }

    // Sets the images of leftEye and rightEye from the eye detector's current
    // rectangles inside its face image.
    void extractEyes();
    // The same from given rectangles inside the face image face.
    void extractEyes(const cv::Mat &face, const std::vector<cv::Rect> &rects);

    // Stores the current pair of eye images as the templates of direction n
    // (files and memory); false unless the last eye search found two eyes and
    // both files were written.
    bool train(Direction n);
    // Rebuilds both template lists from the ten files; true only if all were read.
    // The per-user folder is tried first, then the data tree.
    bool loadTemplates();

    // One classification step on the current frame; emits through the callback.
    void process();

    // One template comparison: a strictly better score takes the template's
    // direction.
    static void match(EyeImage &current, const EyeImage &templ);
    // Blink state of a pair of eye images.
    static EyesBlink blinkState(const EyeImage &left, const EyeImage &right);
    // Direction of a frame from the two matched eyes.
    static Direction frameDirection(const EyeImage &left, const EyeImage &right);

    // Window steps of process, taking one frame's value.
    void blinkStep(EyesBlink state);
    void directionStep(Direction direction);

    // Majority of the last closed direction window, shared by every activation.
    static Direction lastDirection();
    static void setLastDirection(Direction direction);

    // Folder the calibration writes the templates to (per user), and the folders
    // they are read from, in order.
    static QString userTemplateFolder();
    QStringList templateFolders() const;

    EyeImage leftEye;
    EyeImage rightEye;
    QVector<EyeImage> rightTemplates;
    QVector<EyeImage> leftTemplates;
    History<Direction> directionHistory;
    History<EyesBlink> blinkHistory;

private:
    int loadTemplatesFrom(const QString &folder, QVector<EyeImage> &left, QVector<EyeImage> &right) const;

    ObjectDetect m_eyeDetector;
    ElapsedClock m_blinkTimer;
    ElapsedClock m_directionTimer;
    EyeEvents *m_callback;
    QString m_dataDirectory;
};

} // namespace eyetrack
