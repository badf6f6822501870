#pragma once
// VideoFrameConverter: turns decoded FFmpeg video frames into BGRA8 pixel
// buffers (straight alpha; opaque where the source has none) with
// libswscale, at the frame's own size or fitted inside a bound. The scaler is rebuilt only when the
// frame's size, pixel format, matrix or range changes; output buffers come
// from the pool every converter of that size shares (a decoder opened to
// follow another, at a loop point, takes its buffers rather than clearing
// new memory on the display-link thread).
//
// One thread at a time (the video reader of one MediaDecoder).

#include "audio/FFmpegHandles.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "model/Result.h"

#include <QSize>

#include <memory>

namespace tv::media {

class VideoFrameConverter {
public:
    // `threads`: scaler threads for frames larger than 1920x1088; 0 means
    // one per hardware thread (at most 8).
    // `fitWidth` x `fitHeight` above 0: frames larger than that are scaled
    // down to fit inside it, their aspect kept.
    explicit VideoFrameConverter(int threads, int fitWidth = 0, int fitHeight = 0);

    // The frame as BGRA8. A failure is a frame the scaler cannot take (its
    // pixel format or size); nullptr means no buffer memory could be had.
    [[nodiscard]] model::Result<std::shared_ptr<PixelBuffer>> convert(const AVFrame& frame);

private:
    struct Setup {
        int width = 0;
        int height = 0;
        int format = -1;
        int colorspace = -1;
        int range = -1;
        friend bool operator==(const Setup&, const Setup&) = default;
    };

    [[nodiscard]] model::Result<void> configure(const Setup& setup);
    // A frame of that size after fitting.
    [[nodiscard]] QSize outputSize(int width, int height) const;

    const int threads_;
    const int fitWidth_;
    const int fitHeight_;
    Setup setup_;
    audio::ScalerHandle scaler_;
    std::shared_ptr<PixelBufferPool> pool_;
    audio::FrameHandle target_;
};

}  // namespace tv::media
