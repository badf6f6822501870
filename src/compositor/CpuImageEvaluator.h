#pragma once
// CpuImageEvaluator: renders an image graph on the CPU, in single-precision
// premultiplied RGBA, step by step as ImageGraphPlan lays it out, each step
// spread over the rows of its region on a thread pool. It is the path taken
// without a GPU (or for pictures larger than the GPU's textures) and the
// reference the GL evaluator is tested against; every formula is written
// down in its pass below (CpuImageEvaluator.cpp).
//
// Threads: any; render() blocks the calling thread until the picture is
// written (the caller's thread takes rows too, so a busy pool only slows
// it down). Allocates its working images per call.

#include "compositor/ImageRect.h"
#include "model/Result.h"

#include <QPoint>

class QThreadPool;

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class ImageGraph;

class CpuImageEvaluator {
public:
    struct Options {
        // nullptr: Qt's global pool.
        QThreadPool* pool = nullptr;
        // Threads of the pool used besides the caller's; below 0: the
        // pool's thread count minus one.
        int helpers = -1;
    };

    CpuImageEvaluator();
    explicit CpuImageEvaluator(Options options);

    // Writes the pixels `bounds` of `image` (a whole-pixel rectangle of the
    // graph's plane, y up) into `target`, the rectangle of bounds' size
    // whose top-left pixel is `at` (buffer rows run top down): the top row
    // of bounds becomes the rectangle's first row, whatever is clear in the
    // picture is written clear, and the rest of the buffer is left alone.
    // The buffer's generation moves on. Fails, writing nothing, for bounds
    // that are empty, not whole pixels or larger than a pixel buffer, a
    // rectangle outside the buffer, or a graph step too large to hold.
    [[nodiscard]] model::Result<void> render(const ImageGraph& image, const ImageRect& bounds,
                                             media::PixelBuffer& target, QPoint at = {}) const;

private:
    Options options_;
};

}  // namespace tv::compositor
