#pragma once
// The face of every text drawn over the program picture (the test card's
// labels and captions, the cue-times and subtitle bands): DejaVu Sans, whose
// digits are all one width, so a running time code does not shimmer.
//
// Threads: any (QFont is a value; fonts are resolved when first drawn).

#include <QFont>

class QImage;

namespace tv::devices {

// Point sizes below this are raised to it.
inline constexpr double kMinimumOverlayPointSize = 8.0;
// The size used when the one asked for is not a finite number.
inline constexpr double kFallbackOverlayPointSize = 12.0;

// A face of max(pointSize, 8) points (12 when pointSize is not finite) in
// the given weight. Sizes keep their fractions (32.4 points stays 32.4).
[[nodiscard]] QFont overlayFont(double pointSize, QFont::Weight weight);

// Makes one point one pixel when painting on `image` (72 dots per inch),
// as the overlay sizes are given in pixels.
void setOnePointPerPixel(QImage& image);

}  // namespace tv::devices
