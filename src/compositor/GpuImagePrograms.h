#pragma once
// GpuImagePrograms: the GLSL programs of GpuImageEvaluator's passes, one
// per kind of node (src/shaders/imageGraph*.glsl), each compiled on first
// use in a variant per way of reading the inputs (the prelude's
// INPUT_MODES), per set of region and bounds tests that hold at every pixel
// of the pass (KNOWN_INSIDE, tests the variant leaves out) and per set of
// inputs whose rounded sums are plain (PLAIN_SUMS). A variant whose compile
// failed keeps its failure and is never compiled again.
//
// Threads: the program of a node and its properties from any thread; the
// variants are made and used in jobs on the GPU thread only.

#include "compositor/ImageGraphNode.h"
#include "model/Result.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace tv::platform {
class GpuProgram;
struct GpuContext;
}  // namespace tv::platform

namespace tv::compositor {

enum class GpuImageProgram {
    copy,
    constant,
    warp,
    clamp,
    sourceOver,
    dissolve,
    colorControls,
    colorMatrix,
    blend,
    hueAdjust,
    temperature,
    gaussianBlur,
    vignette,
    motionBlur,
    radialGradient,
    roundedRectangle,
    colorInvert,
    blendWithMask,
    colorCube,
};

// The fragment program's resource name ("imageGraphCopy", ...).
[[nodiscard]] const char* fragmentName(GpuImageProgram program);
// The program that computes a node (sources, crops and empties copy).
[[nodiscard]] GpuImageProgram programFor(const graph::Operation& operation);
// Programs whose inputs are read at the pixel drawn only, so that a test
// that holds over the drawn pixels holds at every read.
[[nodiscard]] bool readsOwnPixelsOnly(GpuImageProgram program);

class GpuImagePrograms {
public:
    GpuImagePrograms();
    ~GpuImagePrograms();
    GpuImagePrograms(const GpuImagePrograms&) = delete;
    GpuImagePrograms& operator=(const GpuImagePrograms&) = delete;

    // The variant, compiled for `context` on first use; its compile's
    // failure on every later use. GPU thread only.
    [[nodiscard]] model::Result<const platform::GpuProgram*> program(platform::GpuContext& context,
                                                                     GpuImageProgram which, int inputModes,
                                                                     int knownInside, int plainSums);

private:
    struct Slot {
        GpuImageProgram which = GpuImageProgram::copy;
        int inputModes = 0;   // the prelude's INPUT_MODES
        int knownInside = 0;  // the prelude's KNOWN_INSIDE
        int plainSums = 0;    // the prelude's PLAIN_SUMS
        std::shared_ptr<platform::GpuProgram> program;
        QString failure;  // set once a compile failed; never retried
    };

    std::vector<Slot> slots_;  // one per program and input modes used
};

}  // namespace tv::compositor
