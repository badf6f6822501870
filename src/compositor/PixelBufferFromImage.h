#pragma once
// Turns a decoded or painted QImage into a BGRA8 PixelBuffer of the image's
// own pixel size (premultiplied, sRGB), for pictures made once: still
// images, cue thumbnails used as posters, pictures the playout engine makes.
// Any thread; a pure function of its argument.

#include <memory>

class QImage;

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

// A new buffer holding `image`; nullptr for a null image, a side that is not
// positive or above media::PixelBuffer::kMaximumSide, or missing memory.
// An image tagged with another colour space is converted to sRGB first.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> pixelBufferFromImage(const QImage& image);

}  // namespace tv::compositor
