// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/framesource.h"

#include "eyetrack/elapsedclock.h"
#include "eyetrack/logging.h"
#include "eyetrack/opencvtime.h"

#include <QFile>
#include <QThread>

#include <cmath>

namespace eyetrack {

FrameSource::~FrameSource()
{
    release();
}

bool FrameSource::open(const QString &source)
{
    release();
    error.clear();
    bool isNumber = false;
    const int device = source.toInt(&isNumber);
    try {
        if (isNumber) {
            file = false;
#ifdef Q_OS_LINUX
            // Absent devices are common (a camera unplugged, retried every few
            // seconds): say so without asking OpenCV, which warns on stderr.
            const QString node = QStringLiteral("/dev/video") + QString::number(device);
            if (!QFile::exists(node)) {
                error = QStringLiteral("no device ") + node;
                return false;
            }
            // The backend is named: left to choose, OpenCV also probes gphoto2
            // cameras through libusb, which leaks at every open.
            if (!capture.open(device, cv::CAP_V4L2)) {
#else
            if (!capture.open(device)) {
#endif
                error = QStringLiteral("the device cannot be opened (absent or busy)");
                return false;
            }
            // Asked once the device is open: a closed capture ignores the request.
            capture.set(cv::CAP_PROP_FRAME_WIDTH, 800);
            capture.set(cv::CAP_PROP_FRAME_HEIGHT, 600);
            return true;
        }
        file = true;
        if (!QFile::exists(source)) {
            error = QStringLiteral("video file not found");
            return false;
        }
        if (!capture.open(QFile::encodeName(source).toStdString())) {
            error = QStringLiteral("the video file cannot be read");
            return false;
        }
    } catch (const cv::Exception &e) {
        error = QString::fromLocal8Bit(e.what());
        capture.release();
        return false;
    }
    fps = capture.get(cv::CAP_PROP_FPS);
    if (!std::isfinite(fps) || fps <= 0.0 || fps > 1000.0)
        fps = 25.0;
    openedAt = ElapsedClock::monotonicNow();
    nextIndex = 0;
    return true;
}

bool FrameSource::isOpened() const
{
    return capture.isOpened();
}

void FrameSource::release()
{
    if (capture.isOpened())
        capture.release();
}

bool FrameSource::read(cv::Mat &frame)
{
    if (!capture.isOpened()) {
        frame.release();
        return false;
    }
    try {
        if (file && paced) {
            const double period = 1000.0 / fps;
            const qint64 dueAt = openedAt + static_cast<qint64>(std::llround(nextIndex * period));
            const qint64 now = ElapsedClock::monotonicNow();
            if (now < dueAt) {
                QThread::msleep(static_cast<unsigned long>(dueAt - now));
            } else {
                // Drop the frames whose time has passed, as a camera would.
                const qint64 current = static_cast<qint64>(std::floor((now - openedAt) / period));
                while (nextIndex < current) {
                    if (!capture.grab()) {
                        frame.release();
                        return false;
                    }
                    ++nextIndex;
                }
            }
        }
        const bool ok = capture.read(frame);
        ++nextIndex;
        if (!ok || frame.empty()) {
            frame.release();
            return false;
        }
        return true;
    } catch (const cv::Exception &e) {
        qCWarning(lcEyeTrack).noquote()
            << QStringLiteral("Frame read failed: ") + QString::fromLocal8Bit(e.what());
        frame.release();
        return false;
    }
}

} // namespace eyetrack
