#pragma once
// Converts half-float RGBA frames (the master canvas of high bit depth
// media) to the 8-bit BGRA the SDI card takes. Each channel is clamped to
// 0...1 and rounded to the nearest of 256 steps; NaN becomes 0. The
// library we decode with has no half-float RGBA pixel format, hence our own
// loop: one table lookup per channel.
//
// Any thread; the destination belongs to the caller.

class QThreadPool;

namespace tv::media {
class PixelBuffer;
}

namespace tv::output {

// `source` must be rgba16f and `destination` bgra8 of the same size;
// otherwise nothing is written and the answer is false. With a pool, bands
// of rows also run on up to `helpers` of its threads (the caller works too
// and returns when all are done).
[[nodiscard]] bool convertHalfFloatRGBAToBGRA8(const media::PixelBuffer& source, media::PixelBuffer& destination,
                                               QThreadPool* pool = nullptr, int helpers = 0);

}  // namespace tv::output
