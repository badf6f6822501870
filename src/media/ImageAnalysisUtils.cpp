/*
 * Judges whether an image is nearly black. It smooth-scales the image to a 16 x 16 greyscale
 * thumbnail, sums the samples and compares the mean with a fixed fraction of white.
 */
#include "media/ImageAnalysisUtils.h"

#include <QColorSpace>

#include <cstdint>

namespace tv::media::ImageAnalysisUtils {

namespace {

constexpr int kProbeSide = 16;
// With 256 samples, the sum must stay below 0.05 × 256 × 255 = 3264, which is a mean sample below
// 12.75.
constexpr double kBlackThreshold = 0.05;  // of the largest possible sum

}  // namespace

bool isMostlyBlack(const QImage& image)
{
    if (image.isNull())
        return false;
    QImage grey = image.scaled(kProbeSide, kProbeSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Device grey: the samples are not colour managed.
    grey.setColorSpace(QColorSpace());
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    // A failed conversion counts as not black, like a null input.
    if (grey.isNull())
        return false;
    std::int64_t sum = 0;
    for (int y = 0; y < kProbeSide; ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < kProbeSide; ++x)
            sum += row[x];
    }
    constexpr double kMaximumSum = kProbeSide * kProbeSide * 255.0;
    return static_cast<double>(sum) / kMaximumSum < kBlackThreshold;
}

}  // namespace tv::media::ImageAnalysisUtils
