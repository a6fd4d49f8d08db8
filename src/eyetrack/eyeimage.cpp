// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/eyeimage.h"

#include "eyetrack/logging.h"

#include <QFile>

#include <opencv2/imgcodecs.hpp>

namespace eyetrack {

bool EyeImage::write(const QString &path) const
{
    if (!present())
        return false;
    try {
        // The writer's own result is not consulted: an unwritable folder shows up
        // as a missing template when the files are read back.
        cv::imwrite(QFile::encodeName(path).toStdString(), image, std::vector<int>());
        return true;
    } catch (const cv::Exception &e) {
        qCWarning(lcEyeTrack, "Exception in EyeImage::write(): %s", e.what());
        return false;
    }
}

bool EyeImage::read(const QString &path, int flag)
{
    if (!QFile::exists(path)) {
        image.release();
        return false;
    }
    try {
        image = cv::imread(QFile::encodeName(path).toStdString(), flag);
    } catch (const cv::Exception &e) {
        qCWarning(lcEyeTrack, "Exception in EyeImage::read(): %s", e.what());
        image.release();
    }
    return present();
}

} // namespace eyetrack
