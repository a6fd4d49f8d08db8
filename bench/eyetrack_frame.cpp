// SPDX-License-Identifier: GPL-3.0-or-later
// Per-frame cost of the eye tracker on recorded footage: the whole per-frame
// work of the tracking (grey conversion, face search, eye search, classification
// with ten templates), the part of it spent outside the vision library's own
// calls, and what that means for one core at 30 frames per second.
//
//   eyetrack_frame [video] [passes]
//
// The video defaults to the opencv-doc sample found at build time. Frames are
// decoded beforehand: decoding is the camera's work, not the tracker's.
#include "eyetrack/eyeevents.h"
#include "eyetrack/eyes.h"
#include "eyetrack/eyetrack.h"
#include "eyetrack/opencvtime.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace eyetrack;

namespace {
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Omba"));
    QCoreApplication::setApplicationName(QStringLiteral("VEK-bench"));
    QTemporaryDir dataHome; // the calibration's templates go here, not to the real home
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());

    const std::string path = argc > 1 ? argv[1] : VEK_BENCH_VIDEO;
    const int passes = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    cv::VideoCapture capture(path);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (capture.read(frame))
        frames.push_back(frame.clone());
    if (frames.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }

    EyeEvents callback;
    EyeTrack tracker(&callback, QStringLiteral(VEK_BENCH_DATA));
    Eyes &eyes = tracker.eyes();
    // Templates for all five directions from the first frames with two eyes, so
    // that every such frame costs ten template matches as in real tracking.
    int trained = 0;
    for (const cv::Mat &f : frames) {
        if (trained < 5 && tracker.searchFrame(f) && eyes.train(static_cast<Direction>(trained + 1)))
            ++trained;
    }
    eyes.loadTemplates();
    EyeTrack::resetSharedState();

    OpenCvTime::setEnabled(true);
    std::vector<double> total, outside;
    int faces = 0, twoEyes = 0;
    const int wholeBefore = tracker.wholeFaceSearches();
    const int placesBefore = tracker.placeSearches();
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        for (const cv::Mat &f : frames) {
            OpenCvTime::reset();
            const auto t0 = std::chrono::steady_clock::now();
            if (tracker.searchFrame(f, EyeTrack::Search::Tracking))
                ++twoEyes;
            eyes.process();
            const auto t1 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            total.push_back(ms);
            outside.push_back(ms - OpenCvTime::total() / 1e6);
            faces += tracker.faceDetector().objects().empty() ? 0 : 1;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const double n = static_cast<double>(total.size());

    std::printf("footage: %s, %zu frames %dx%d, %d passes, templates %d\n", path.c_str(), frames.size(),
        frames.front().cols, frames.front().rows, passes, int(eyes.leftTemplates.size()));
    std::printf("frames with a face: %d, with two eyes: %d of %.0f\n", faces, twoEyes, n);
    std::printf("eye searches: %d of the whole face, %d around the eyes' places\n",
        tracker.wholeFaceSearches() - wholeBefore, tracker.placeSearches() - placesBefore);
    std::printf("per-frame work:        median %.2f ms, p99 %.2f ms\n", percentile(total, 0.5),
        percentile(total, 0.99));
    std::printf("outside OpenCV calls:  median %.3f ms, p99 %.3f ms\n", percentile(outside, 0.5),
        percentile(outside, 0.99));
    std::printf("CPU share at 30 fps:   %.1f %% of one core (median frame), %.1f %% (measured CPU time %.2f "
                "s over %.0f "
                "frames, wall %.2f s)\n",
        percentile(total, 0.5) * 30.0 / 10.0, cpu / n * 30.0 * 100.0, cpu, n, wall);
    return 0;
}
