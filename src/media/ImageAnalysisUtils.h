#pragma once
// ImageAnalysisUtils: small checks on decoded images. Stateless; any thread.

#include <QImage>

namespace tv::media::ImageAnalysisUtils {

// Whether `image` is almost black: scaled to 16 x 16 grey samples, their
// mean is below 5 % of white. A null image is not.
[[nodiscard]] bool isMostlyBlack(const QImage& image);

}  // namespace tv::media::ImageAnalysisUtils
