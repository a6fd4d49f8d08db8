#include "eyetrack/objectdetect.h"

#include "eyetrack/logging.h"
#include "eyetrack/opencvtime.h"

#include <iostream>

namespace eyetrack {

bool ObjectDetect::load_cascade(const QByteArray &path)
{
    m_cascadePath = path;
    if (path.isEmpty()) {
        std::cerr << "No classifier specified" << std::endl;
        return false;
    }
    bool loaded = false;
    try {
        loaded = m_cascade.load(path.toStdString());
    } catch (const cv::Exception &) {
        loaded = false;
    }
    if (loaded) {
        eyetrack::logInfo(QString::fromLocal8Bit(path) + QStringLiteral(" loaded successfully"));
        return true;
    }
    eyetrack::logError(QStringLiteral("Could not load classifier cascade `") + QString::fromLocal8Bit(path)
        + QLatin1Char('`'));
    return false;
}

void ObjectDetect::set_image(const cv::Mat &image)
{
    if (image.data == nullptr || image.empty())
        return;
    m_image = image;
}

int ObjectDetect::detect(unsigned maxCount, const cv::Size &minSize, const cv::Size &maxSize)
{
    m_objects.clear();
    if (m_image.empty() || minSize.width >= m_image.cols || minSize.height >= m_image.rows
        || maxSize.width >= m_image.cols || maxSize.height >= m_image.rows || minSize.width < 0
        || minSize.height < 0 || maxSize.width < 0 || maxSize.height < 0)
        return 0;
    if (m_cascade.empty())
        return 0;
    {
        OpenCvTime::Scope timing;
        m_cascade.detectMultiScale(m_image, m_objects, 1.1, 1, cv::CASCADE_SCALE_IMAGE, minSize, maxSize);
    }
    if (maxCount != 0 && maxCount < m_objects.size())
        m_objects.resize(maxCount);
    return static_cast<int>(m_objects.size());
}

} // namespace eyetrack
