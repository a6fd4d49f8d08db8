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
class FrameSource
{
public:
    FrameSource() = default;
    virtual ~FrameSource();
    FrameSource(const FrameSource &) = delete;
    FrameSource &operator=(const FrameSource &) = delete;

    // The configured source: the setting "eyetrack/camera" (default "0").
    static QString configured();

    // A number opens that camera device; anything else is a video file path.
    bool open(const QString &source);
    bool isOpened() const;
    bool isFile() const { return file; }
    void release();

    // Reads the next frame; false (and an empty frame) when none could be read.
    bool read(cv::Mat &frame);

    // Plays a file as fast as it can be read instead of at its frame rate.
    void setPaced(bool on) { paced = on; }
    double framesPerSecond() const { return fps; }

private:
    cv::VideoCapture capture;
    bool file = false;
    bool paced = true;
    double fps = 0.0;
    qint64 openedAt = 0; // ms, monotonic
    qint64 nextIndex = 0; // index of the next frame the file will deliver
};

} // namespace eyetrack
