/*
 * Picks the layout strategy for a distribution mode from two function-local statics, built once on
 * the first call and shared by every later caller.
 */
#include "output/CanvasLayoutStrategy.h"

#include "output/IndependentMatrixLayoutStrategy.h"
#include "output/VideoWallLayoutStrategy.h"

namespace tv::output {

const CanvasLayoutStrategy& layoutStrategyFor(model::CanvasDistributionMode mode)
{
    static const VideoWallLayoutStrategy videoWall;
    static const IndependentMatrixLayoutStrategy matrix;
    if (mode == model::CanvasDistributionMode::videoWall)
        return videoWall;
    return matrix;
}

}  // namespace tv::output
