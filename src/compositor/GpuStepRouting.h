#pragma once
// GpuStepRouting: how GpuImageEvaluator runs each step of a plan, decided
// from the plan alone before anything is drawn. Crops, constant colours,
// source-overs of a picture on a constant colour and whole-pixel shifts of
// 8-bit pictures get no pass of their own: their readers work them out as
// they read (the prelude's inputs), rounding where the step's texture
// would have rounded, so the pixels are those of the passes they stand
// for. A step whose reader lays it over a constant colour is drawn by that
// reader's pass, which does both. A layer laid over a drawn background
// (source-over, screen, multiply, overlay: modes that leave the background
// as it is where the layer is clear) is drawn over the layer's own pixels
// only and copied into the background's texture, which becomes the step's:
// a stack of small layers on a large canvas then costs their areas, not a
// canvas each. Every step of a plan has one reader (the planner lays out a
// node once per use), so a folded step's texture is never wanted
// elsewhere, and a background's texture may be written over.
//
// Pure functions of the plan; any thread.

#include <array>
#include <optional>
#include <vector>

namespace tv::compositor {

class ImageGraphPlan;
struct AffineTransform;

enum class GpuStepRoute {
    clear,              // nothing: a step of no pixels
    source,             // a pixel buffer's texture
    constant,           // a colour over the step's region
    alias,              // the input (step `from`) as it is, clipped to the region
    underlay,           // the image (input 0) read over the constant (input 1)
    drawn,              // a pass into an intermediate (or the target)
    folded,             // drawn by its reader's pass
    drawnOverConstant,  // step `from`'s pass, laid over the constant (input 1)
    shifted,            // the 8-bit picture (step `from`) moved by whole pixels
    patched             // drawn over the image's (input 0's) pixels into the
                        // background's (input 1's) texture
};

struct GpuStepRouting {
    std::vector<GpuStepRoute> routes;  // by step
    std::vector<int> from;             // by step: the step an alias, fold or shift stands on
};

// Each step's route. Without folding a source is read as it is (clear when
// it has no pixels) and every other step is drawn. Fills `into`, whose
// lists keep their capacity.
void routeGpuSteps(const ImageGraphPlan& plan, bool foldSteps, GpuStepRouting& into);

// The whole-pixel offset of a warp that only moves its input by whole
// pixels, as its pass computes it (in floats); none for any other warp.
// Such a warp's bilinear samples fall on pixel centres, with weights 1 and
// 0: each is its input pixel exactly when the neighbours are finite.
[[nodiscard]] std::optional<std::array<int, 2>> wholePixelShift(const AffineTransform& inverse);

}  // namespace tv::compositor
