// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "eyetrack/eyetracktypes.h"

#include <QString>

#include <opencv2/core.hpp>

namespace eyetrack {

// One eye image and its classification: for a current eye the direction of the
// best template and its score; for a template the direction it was trained for.
// Copies share the pixel buffer.
struct EyeImage
{
    cv::Mat image;
    double score = 0.0;
    Direction direction = UNKNOWN;

    // True when the image has pixel data and at least one element.
    bool present() const { return image.data != nullptr && !image.empty(); }

    // Writes image as a PNG file; false for an empty image or a writer error.
    bool write(const QString &path) const;
    // Reads image from a file (flag as for cv::imread); true when it has pixels.
    bool read(const QString &path, int flag);
};

} // namespace eyetrack
