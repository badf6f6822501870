#pragma once
// The region pass's program variants: the fragment shader
// "stageRegionFragment" is compiled once per pair of edge-zone counts, one
// for each axis (how many blend zones can weigh one pixel there: none, one
// at a time, or two where they overlap), so that a software rasteriser,
// which runs every branch, computes the blend curve only as often as a
// pixel can need it. Every variant draws the same picture as the shader
// written out for four zones, bit for bit. Any thread.

#include "model/Result.h"

#include <QByteArray>

namespace tv::compositor {

struct StageRegionUniforms;

inline constexpr int kStageRegionVariants = 9;

// The variant that draws a pass with these uniforms: 0 ...
// kStageRegionVariants - 1.
[[nodiscard]] int stageRegionVariant(const StageRegionUniforms& uniforms);

// The fragment shader's source for `variant`: its defines right after the
// #version line.
[[nodiscard]] model::Result<QByteArray> stageRegionFragmentSource(int variant);

}  // namespace tv::compositor
