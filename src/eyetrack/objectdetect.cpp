// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/objectdetect.h"

#include "eyetrack/logging.h"
#include "eyetrack/opencvtime.h"

#include <algorithm>
#include <cmath>

namespace eyetrack {

namespace {
// Each scale of a search is this much larger than the one before.
constexpr double kScaleFactor = 1.1;
} // namespace

// The path is recorded before loading, so cascadePath() names the last one asked for even when it
// fails. An OpenCV exception counts as a failed load and does not reach the caller.
bool ObjectDetect::loadCascade(const QByteArray &path)
{
    m_cascadePath = path;
    if (path.isEmpty()) {
        qCCritical(lcEyeTrack, "%s", kNoCascadeGiven);
        return false;
    }
    bool loaded = false;
    try {
        loaded = m_cascade.load(path.toStdString());
    } catch (const cv::Exception &) {
        loaded = false;
    }
    if (loaded) {
        qCInfo(lcEyeTrack).noquote() << QString::fromLocal8Bit(path) + QLatin1String(kCascadeLoaded);
        return true;
    }
    qCCritical(lcEyeTrack).noquote() << QLatin1String(kCascadeNotLoaded) + QString::fromLocal8Bit(path)
            + QLatin1Char('`');
    return false;
}

void ObjectDetect::setImage(const cv::Mat &image)
{
    if (image.data == nullptr || image.empty())
        return;
    // Assigning a cv::Mat shares the pixels instead of copying them, so writing to the caller's
    // buffer later changes what is searched.
    m_image = image;
}

int ObjectDetect::detect(unsigned maxCount, const cv::Size &minSize, const cv::Size &maxSize)
{
    m_objects.clear();
    // Both sizes must be strictly smaller than the image: with a 320 pixel wide image, a minimum
    // width of 320 returns 0 without searching.
    if (m_image.empty() || minSize.width >= m_image.cols || minSize.height >= m_image.rows
        || maxSize.width >= m_image.cols || maxSize.height >= m_image.rows || minSize.width < 0
        || minSize.height < 0 || maxSize.width < 0 || maxSize.height < 0)
        return 0;
    if (m_cascade.empty())
        return 0;
    {
        OpenCvTime::Scope timing;
        m_cascade.detectMultiScale(
            m_image, m_objects, kScaleFactor, 1, cv::CASCADE_SCALE_IMAGE, minSize, maxSize);
    }
    // Keeps the first results in the order the classifier gave them, not the largest or nearest.
    if (maxCount != 0 && maxCount < m_objects.size())
        m_objects.resize(maxCount);
    return static_cast<int>(m_objects.size());
}

int ObjectDetect::detectAround(
    const std::vector<cv::Rect> &places, double margin, int scaleSteps, const cv::Size &minSize)
{
    m_objects.clear();
    if (m_image.empty() || m_cascade.empty())
        return 0;
    const cv::Rect whole(0, 0, m_image.cols, m_image.rows);
    const double spread = std::pow(kScaleFactor, scaleSteps);
    for (const cv::Rect &place : places) {
        const int dx = static_cast<int>(std::lround(place.width * margin));
        const int dy = static_cast<int>(std::lround(place.height * margin));
        // The intersection clips the region to the image, as m_image(region) requires. A place at
        // x = 10, 100 wide, with margin 0.25 spans -15 to 135 and is cut to 0 to 135.
        const cv::Rect region
            = cv::Rect(place.x - dx, place.y - dy, place.width + 2 * dx, place.height + 2 * dy) & whole;
        // With scaleSteps 2 the spread is 1.21, so a place 100 wide accepts widths from 82 to 121.
        const cv::Size smallest(std::max(minSize.width, static_cast<int>(place.width / spread)),
            std::max(minSize.height, static_cast<int>(place.height / spread)));
        const cv::Size largest(static_cast<int>(std::ceil(place.width * spread)),
            static_cast<int>(std::ceil(place.height * spread)));
        if (region.width <= smallest.width || region.height <= smallest.height)
            continue;
        {
            OpenCvTime::Scope timing;
            m_cascade.detectMultiScale(
                m_image(region), m_found, kScaleFactor, 1, cv::CASCADE_SCALE_IMAGE, smallest, largest);
        }
        // Results are relative to the region, so the place's centre is moved into the same
        // coordinates before distances are compared.
        const cv::Point centre = (place.tl() + place.br()) / 2 - region.tl();
        const cv::Rect *nearest = nullptr;
        double best = 0.0;
        for (const cv::Rect &r : m_found) {
            const cv::Rect inImage = r + region.tl();
            // An object is a repeat when the overlap exceeds half of the smaller rectangle.
            // Against a 40x40 one (area 1600), an overlap of 850 is rejected and exactly 800 is
            // accepted. Earlier places therefore claim a shared object first.
            const bool kept = std::any_of(m_objects.begin(), m_objects.end(), [&](const cv::Rect &o) {
                return (o & inImage).area() * 2 > std::min(o.area(), inImage.area());
            });
            if (kept)
                continue;
            const cv::Point d = (r.tl() + r.br()) / 2 - centre;
            const double distance = double(d.x) * d.x + double(d.y) * d.y;
            // Squared distances order the same as real ones, and on a tie the first found stays.
            if (!nearest || distance < best) {
                nearest = &r;
                best = distance;
            }
        }
        // nearest points into m_found, which the next search overwrites, so it is copied here.
        // Places without a result leave no gap, so indexes in m_objects need not match those in
        // places.
        if (nearest)
            m_objects.push_back(*nearest + region.tl());
    }
    return static_cast<int>(m_objects.size());
}

} // namespace eyetrack
