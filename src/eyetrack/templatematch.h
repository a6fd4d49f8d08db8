// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <opencv2/core.hpp>

namespace eyetrack {

// The best normalised correlation coefficient of the smaller image at every
// place inside the larger one: the maximum of cv::matchTemplate with
// TM_CCOEFF_NORMED, with the same rules (whichever image fits inside the other
// is the template, a flat template scores 1, a flat place 0), and the same
// exception for images neither of which fits inside the other.
//
// An eye and a template differ by a few pixels at most, so there are few places
// to try: the correlation is then summed exactly, in integers, which costs a
// fraction of the library's transform-based one and is more accurate (the two
// agree to about 1e-5). Other types and shapes, and pairs with many places, go
// to the library.
double bestCorrelation(const cv::Mat &first, const cv::Mat &second);

} // namespace eyetrack
