#pragma once
// ImageGraphPlan: how an evaluator renders an image graph into a block of
// pixels. The graph is unrolled into steps in the order they run (inputs
// before the step that reads them); each step computes one node (a blur
// takes two steps, horizontal then vertical) over the pixels its reader
// needs of it, cut to its extent, and reads earlier steps only. A step
// that covers no pixel is clear. Both evaluators follow the same plan, so
// they compute the same pixels from the same inputs.
//
// The plan points into the graph's nodes: keep the graph alive while the
// plan is used. Building it touches no pixel. Any thread.

#include "compositor/ImageGraphNode.h"
#include "compositor/PixelRegion.h"
#include "model/Result.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tv::compositor {

class ImageGraph;

struct PlanStep {
    enum class Pass {
        whole,           // the node's only pass
        blurHorizontal,  // a Gaussian blur's first pass (along x)
        blurVertical,    // its second pass (along y), reading the first
    };
    static constexpr int kNoInput = -1;

    const graph::Node* node = nullptr;
    Pass pass = Pass::whole;
    PixelRegion region;  // empty: the step is clear
    // Earlier steps read by this one, in the order of the node's inputs;
    // kNoInput for a clear input.
    std::array<int, 3> inputs{kNoInput, kNoInput, kNoInput};
};

class ImageGraphPlan {
public:
    struct Limits {
        std::int64_t maximumSide = 32768;            // pixels per side of any step
        std::int64_t maximumPixels = std::int64_t{1} << 26;  // pixels of any step
    };

    // The plan for the pixels `bounds` of `image`; a failure names the step
    // that would be too large or too far out.
    [[nodiscard]] static model::Result<ImageGraphPlan> make(const ImageGraph& image, const PixelRegion& bounds,
                                                            const Limits& limits);
    // The same, laid out in this plan, whose step list keeps its capacity
    // (evaluators that render every frame reuse one plan). On a failure the
    // plan has no steps.
    [[nodiscard]] model::Result<void> rebuild(const ImageGraph& image, const PixelRegion& bounds,
                                              const Limits& limits);

    // The pixels of `bounds` when they can be written into a buffer of
    // `width` x `height` at `atX`, `atY` (its top-left pixel; buffer rows
    // run top down): whole pixels, not empty, inside the buffer.
    [[nodiscard]] static model::Result<PixelRegion> targetRegion(const ImageRect& bounds, int width, int height,
                                                                 int atX, int atY);

    [[nodiscard]] const std::vector<PlanStep>& steps() const { return steps_; }
    // The last step: the picture itself (its region lies within the
    // bounds; the rest of the bounds is clear).
    [[nodiscard]] const PlanStep& root() const { return steps_.back(); }
    [[nodiscard]] const PixelRegion& bounds() const { return bounds_; }

private:
    std::vector<PlanStep> steps_;
    PixelRegion bounds_;
};

}  // namespace tv::compositor
