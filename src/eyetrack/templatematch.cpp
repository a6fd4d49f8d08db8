// SPDX-License-Identifier: GPL-3.0-or-later

#include "eyetrack/templatematch.h"

#include "eyetrack/opencvtime.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace eyetrack {

namespace {
// Multiplications (places × template pixels) up to which summing directly is
// cheaper than the library's transforms; measured on eye-sized images (60 to
// 120 pixels), where the library takes about 0.14 ms whatever the places.
constexpr double kDirectWorkLimit = 1.5e6;
// A row's products are summed in 32 bits: 255² × 16384 × 2 stays below 2³¹.
constexpr int kWidestRow = 16384;

// Sum of the products of two rows of n pixels widened to 16 bits.
int rowProduct(const short *a, const short *b, int n)
{
    int i = 0;
    int sum = 0;
#if CV_SIMD128
    cv::v_int32x4 acc = cv::v_setzero_s32();
    for (; i + 8 <= n; i += 8)
        acc = cv::v_dotprod(cv::v_load(a + i), cv::v_load(b + i), acc);
    sum = cv::v_reduce_sum(acc);
#endif
    for (; i < n; ++i)
        sum += int(a[i]) * int(b[i]);
    return sum;
}

double libraryBest(const cv::Mat &image, const cv::Mat &templ)
{
    OpenCvTime::Scope timing;
    cv::Mat result;
    cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(result, nullptr, &best);
    return best;
}
} // namespace

double bestCorrelation(const cv::Mat &first, const cv::Mat &second)
{
    const bool swap = first.rows < second.rows || first.cols < second.cols;
    const cv::Mat &image = swap ? second : first;
    const cv::Mat &templ = swap ? first : second;
    const int placesX = image.cols - templ.cols + 1;
    const int placesY = image.rows - templ.rows + 1;
    const bool direct = first.type() == CV_8UC1 && second.type() == CV_8UC1 && first.dims == 2
        && second.dims == 2 && !templ.empty() && placesX >= 1 && placesY >= 1 && templ.cols <= kWidestRow
        && double(placesX) * placesY * double(templ.total()) <= kDirectWorkLimit;
    if (!direct)
        return libraryBest(first, second);

    const int w = templ.cols;
    const int h = templ.rows;
    const int imageW = image.cols;
    // Both widened once to 16 bits, for the rows' products; the image's running
    // sums of pixels and squares give each place's own sums in four reads.
    std::vector<short> image16(size_t(image.total()));
    std::vector<short> templ16(size_t(templ.total()));
    const int stride = imageW + 1;
    std::vector<std::int64_t> sum(size_t(stride) * (image.rows + 1), 0);
    std::vector<std::int64_t> sqsum(sum.size(), 0);
    for (int y = 0; y < image.rows; ++y) {
        const uchar *row = image.ptr<uchar>(y);
        std::int64_t rowSum = 0;
        std::int64_t rowSqsum = 0;
        for (int x = 0; x < imageW; ++x) {
            image16[size_t(y) * imageW + x] = row[x];
            rowSum += row[x];
            rowSqsum += int(row[x]) * row[x];
            const size_t at = size_t(y + 1) * stride + x + 1;
            sum[at] = sum[at - stride] + rowSum;
            sqsum[at] = sqsum[at - stride] + rowSqsum;
        }
    }
    std::int64_t templSum = 0;
    std::int64_t templSqsum = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *row = templ.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) {
            templ16[size_t(y) * w + x] = row[x];
            templSum += row[x];
            templSqsum += int(row[x]) * row[x];
        }
    }

    // The template's mean and spread, and each place's normalisation, as the
    // library computes them, so that only the products' rounding differs.
    const double invArea = 1.0 / (double(h) * w);
    const double templMean = double(templSum) * invArea;
    const double templSdv = std::sqrt(std::max(double(templSqsum) * invArea - templMean * templMean, 0.0));
    double templNorm = templSdv * templSdv;
    if (templNorm < DBL_EPSILON)
        return 1.0;
    templNorm = std::sqrt(templNorm) / std::sqrt(invArea);

    float best = -FLT_MAX;
    for (int y = 0; y < placesY; ++y) {
        for (int x = 0; x < placesX; ++x) {
            std::int64_t products = 0;
            for (int j = 0; j < h; ++j)
                products += rowProduct(&image16[size_t(y + j) * imageW + x], &templ16[size_t(j) * w], w);
            const auto window = [&](const std::vector<std::int64_t> &s) {
                const size_t top = size_t(y) * stride + x;
                const size_t bottom = size_t(y + h) * stride + x;
                return double(s[top] - s[top + w] - s[bottom] + s[bottom + w]);
            };
            const double windowSum = window(sum);
            const double windowSqsum = window(sqsum);
            double num = double(products) - windowSum * templMean;
            const double spread = std::max(windowSqsum - windowSum * windowSum * invArea, 0.0);
            const double norm = spread <= std::min(0.5, 10 * FLT_EPSILON * windowSqsum)
                ? 0.0
                : std::sqrt(spread) * templNorm;
            if (std::fabs(num) < norm)
                num /= norm;
            else if (std::fabs(num) < norm * 1.125)
                num = num > 0 ? 1 : -1;
            else
                num = 0;
            best = std::max(best, float(num));
        }
    }
    return best;
}

} // namespace eyetrack
