#pragma once
// The opacity step shared by the composition renderer and the program
// mixer. Any thread.

namespace tv::compositor {

class ImageGraph;

// Opacities from this on leave a picture as it is.
inline constexpr double kOpaqueThreshold = 0.999;

// Below kOpaqueThreshold: every premultiplied channel (colour and alpha
// alike) times `opacity` clamped to 0...1; otherwise, and for NaN, the
// image unchanged.
[[nodiscard]] ImageGraph applyOpacity(const ImageGraph& image, double opacity);

}  // namespace tv::compositor
