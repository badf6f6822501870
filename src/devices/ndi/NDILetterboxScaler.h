#pragma once
// Turns a program frame into a BGRA frame of the NDI size: half float is
// converted to 8-bit BGRA first, then swscale fits the picture into a
// centred rectangle of a zeroed frame (aspect ratio kept, black bars).
// The scaler, the intermediate and the output frame are kept and remade only
// when a size changes. The returned frame is reused by the next call.
//
// One thread at a time (the NDI video send serialises its calls).

#include "audio/FFmpegHandles.h"

#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

struct LetterboxRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const LetterboxRect&, const LetterboxRect&) = default;
};

// The centred rectangle of `source` fitted into `target`, both sides even
// where the target allows it, never empty for non-empty sizes.
[[nodiscard]] LetterboxRect letterboxRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

class NDILetterboxScaler {
public:
    NDILetterboxScaler();
    ~NDILetterboxScaler();
    NDILetterboxScaler(const NDILetterboxScaler&) = delete;
    NDILetterboxScaler& operator=(const NDILetterboxScaler&) = delete;

    // A bgra8 frame of width × height holding `source` letterboxed; null
    // when a frame cannot be made or swscale refuses the sizes.
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> convert(const media::PixelBuffer& source, int width, int height);

private:
    [[nodiscard]] const media::PixelBuffer* bgraSource(const media::PixelBuffer& source);

    audio::ScalerHandle scaler_;
    std::shared_ptr<media::PixelBuffer> halfFloatConverted_;
    std::shared_ptr<media::PixelBuffer> output_;
    LetterboxRect rect_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
};

}  // namespace tv::devices
