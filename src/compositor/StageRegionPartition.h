#pragma once
// StageRegionPartition: one region pass cut into scissored draws of the
// same quad, so that only the pixels that can lie in an edge-blend zone run
// a program variant that computes the blend curve (a software rasteriser
// pays for the curve on every pixel a variant draws, in a zone or not).
//
// The output's rows are cut into strips: the rows above and below the
// interior, and between them as many strips as make the pass cheapest (on
// a software rasteriser each draw has a cost of its own, and a slanted
// zone edge leaves more pixels to the curve in taller strips). In a strip,
// the columns whose pixels all lie at least kMarginPixels inside the quad's interior (the
// image of the part of the unit square beyond every zone) form one
// rectangle drawn with variant 0, which weighs nothing; the rest of the
// strip is drawn with the pass's own variant. Every zone's weight is
// exactly 1 in the interior, so the picture is, bit for bit, the one a
// single draw of the pass's variant gives. Where the interior cannot be
// placed safely (no zones, a quad across its horizon, numbers that are not
// finite) the pass is one draw of its own variant. Plain functions; any
// thread.

#include <vector>

namespace tv::compositor {

struct StageRegionUniforms;

// One scissored draw: a rectangle of output pixels (origin top left, y
// down) and the program variant (StageRegionProgram.h) that draws it.
struct StageRegionScissor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int variant = 0;

    friend bool operator==(const StageRegionScissor&, const StageRegionScissor&) = default;
};

// Fills `draws` (cleared first; a caller that keeps the vector allocates
// only while it grows) with rectangles that cover the width x height output
// exactly once, variant 0 first. Nothing for an empty output.
void partitionStageRegion(const StageRegionUniforms& uniforms, int width, int height,
                          std::vector<StageRegionScissor>& draws);

}  // namespace tv::compositor
