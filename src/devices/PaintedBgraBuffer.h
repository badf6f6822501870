#pragma once
// The pictures drawn over the program (the test card, the cue-times and
// subtitle bands) are painted with QPainter straight into a BGRA pixel
// buffer: this makes the buffer, paints it at one point per pixel and marks
// it modified. Any thread (each call paints a buffer of its own).

#include <QPainter>

#include <functional>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

// A zero-filled (clear) BGRA buffer of width × height pixels with `paint`
// run over it on a painter with `hints`; null for an empty size or when the
// buffer or the painter cannot be made.
[[nodiscard]] std::shared_ptr<media::PixelBuffer> paintedBgraBuffer(int width, int height,
                                                                    QPainter::RenderHints hints,
                                                                    const std::function<void(QPainter&)>& paint);

}  // namespace tv::devices
