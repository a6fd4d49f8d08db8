// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace eyetrack {

// Where the eye tracker's frames come from: a camera given by its device index,
// or a video file that behaves like a camera. A file is played at its own frame
// rate against the wall clock from the moment it is opened: a read waits for the
// next frame that is due and skips the frames whose time has passed, so a reader
// that falls behind sees the newest frame, as with a live camera.
//
// A camera that is unplugged fails its reads at once and stays failed until it is
// opened again; one that is absent or busy fails to open. The operations are
// virtual so that a test can stand in for such a camera.
class FrameSource
{
public:
    FrameSource() = default;
    virtual ~FrameSource();
    FrameSource(const FrameSource &) = delete;
    FrameSource &operator=(const FrameSource &) = delete;

    // A number opens that camera device; anything else is a video file path.
    // Nothing is logged: a failure leaves its reason in errorString().
    virtual bool open(const QString &source);
    virtual bool isOpened() const;
    // Whether the source opened last is a video file: once it has ended it never
    // delivers again, whereas a camera may come back.
    virtual bool isFile() const { return file; }
    virtual void release();

    // Reads the next frame; false (and an empty frame) when none could be read.
    virtual bool read(cv::Mat &frame);

    // Why the last open failed.
    QString errorString() const { return error; }

    // Plays a file as fast as it can be read instead of at its frame rate.
    void setPaced(bool on) { paced = on; }
    double framesPerSecond() const { return fps; }

protected:
    void setErrorString(const QString &reason) { error = reason; }

private:
    cv::VideoCapture capture;
    QString error;
    bool file = false;
    bool paced = true;
    double fps = 0.0;
    qint64 openedAt = 0; // ms, monotonic
    qint64 nextIndex = 0; // index of the next frame the file will deliver
};

} // namespace eyetrack
