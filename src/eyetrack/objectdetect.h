// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace eyetrack {

// What the log says of a cascade: the path then kCascadeLoaded, or
// kCascadeNotLoaded then the path between back quotes; the eye-tracking suites
// and scripts look for these words.
inline constexpr char kCascadeLoaded[] = " loaded successfully";
inline constexpr char kCascadeNotLoaded[] = "Could not load classifier cascade `";
inline constexpr char kNoCascadeGiven[] = "No classifier specified";

// A cascade classifier with the search parameters of the eye tracker.
class ObjectDetect
{
public:
    ObjectDetect() = default;
    virtual ~ObjectDetect() = default;

    bool loadCascade(const QByteArray &path);
    // An image without pixel data or elements is ignored (the previous one stays).
    void setImage(const cv::Mat &image);
    // Searches the image; maxCount 0 means no limit, a zero maximum size no upper
    // bound. Returns the number of rectangles kept in objects().
    int detect(unsigned maxCount, const cv::Size &minSize, const cv::Size &maxSize);
    // Searches only around each of places (rectangles of the image): in the
    // place widened by margin times its size on every side, for objects whose
    // size is within scaleSteps steps of the search's scale factor of the
    // place's, and not below minSize. Keeps, for each place, the object found
    // nearest to it that is not mostly an object kept already; returns the
    // number kept in objects(), in the order of places. A place that finds
    // nothing keeps nothing.
    int detectAround(
        const std::vector<cv::Rect> &places, double margin, int scaleSteps, const cv::Size &minSize);

    const std::vector<cv::Rect> &objects() const { return m_objects; }
    const cv::Mat &image() const { return m_image; }
    const QByteArray &cascadePath() const { return m_cascadePath; }

private:
    std::vector<cv::Rect> m_objects;
    std::vector<cv::Rect> m_found; // one search's results, kept for its buffer
    cv::Mat m_image;
    QByteArray m_cascadePath;
    cv::CascadeClassifier m_cascade;
};

} // namespace eyetrack
