#pragma once
// Draws one frame of a cue that plays on a single output into that
// output's buffer: scaled, translated and colour-adjusted as the plan says,
// over black. Any thread; the completion runs once, on any thread, with
// false when nothing was drawn.

#include <cstdint>
#include <functional>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::playout {

struct SingleOutputPlan {
    int width = 0;   // pixels of the target
    int height = 0;  // pixels of the target
    double scaleX = 1.0;
    double scaleY = 1.0;
    double translateX = 0.0;  // pixels, after scaling
    double translateY = 0.0;  // pixels, after scaling
    float brightness = 0.0F;
    float contrast = 1.0F;
    float saturation = 1.0F;

    friend bool operator==(const SingleOutputPlan&, const SingleOutputPlan&) = default;
};

class SingleOutputRenderer {
public:
    using Completion = std::function<void(bool ok)>;

    virtual ~SingleOutputRenderer() = default;

    virtual void render(std::shared_ptr<media::PixelBuffer> source, const SingleOutputPlan& plan,
                        std::shared_ptr<media::PixelBuffer> target, Completion completion) = 0;
};

}  // namespace tv::playout
