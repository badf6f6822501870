#pragma once
// Draws one frame of a cue that plays on a single output into that
// output's buffer: scaled, translated and colour-adjusted as the plan says,
// over black. Any thread; the completion runs once, on any thread, with
// false when nothing was drawn.

#include "compositor/SingleOutputPlan.h"

#include <functional>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::playout {

class SingleOutputRenderer {
public:
    using Completion = std::function<void(bool ok)>;

    virtual ~SingleOutputRenderer() = default;

    virtual void render(std::shared_ptr<media::PixelBuffer> source, const compositor::SingleOutputPlan& plan,
                        std::shared_ptr<media::PixelBuffer> target, Completion completion) = 0;
};

}  // namespace tv::playout
