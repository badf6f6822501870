#include "compositor/StageRegionProgram.h"

#include "compositor/StageRegionRenderer.h"
#include "compositor/StageRegionUniforms.h"
#include "platform/GpuProgram.h"

namespace tv::compositor {

namespace {

constexpr int kZoneCounts = 3;  // per axis: none, one at a time, overlapping
// Two zones whose widths sum to below 1 by this much never hold the same
// pixel, whatever the rounding of the shader's 1 - position (a few units
// in the last place of a float).
constexpr double kOverlapMargin = 1.0e-4;

// The shader's *_ZONES value for an axis with zones of these widths.
int zoneCount(float lowWidth, float highWidth)
{
    // As the shader's test, false for NaN.
    const bool low = lowWidth > 0.0f;
    const bool high = highWidth > 0.0f;
    if (!low && !high)
        return 0;
    if (low != high || double(lowWidth) + double(highWidth) <= 1.0 - kOverlapMargin)
        return 1;
    return 2;
}

}  // namespace

int stageRegionVariant(const StageRegionUniforms& uniforms)
{
    return zoneCount(uniforms.blendLeft, uniforms.blendRight) * kZoneCounts
           + zoneCount(uniforms.blendTop, uniforms.blendBottom);
}

model::Result<QByteArray> stageRegionFragmentSource(int variant)
{
    if (variant < 0 || variant >= kStageRegionVariants)
        return model::fail(QStringLiteral("no region program variant %1").arg(variant));
    model::Result<QByteArray> source =
        platform::GpuProgram::shaderSource(QLatin1String(StageRegionRenderer::kFragmentProgram));
    if (!source)
        return source;
    const qsizetype versionEnd = source->indexOf('\n');
    if (!source->startsWith("#version") || versionEnd < 0)
        return model::fail(QStringLiteral("the region fragment shader does not open with its #version line"));
    const QByteArray defines = QByteArrayLiteral("#define HORIZONTAL_ZONES ") + QByteArray::number(variant / kZoneCounts)
                               + QByteArrayLiteral("\n#define VERTICAL_ZONES ")
                               + QByteArray::number(variant % kZoneCounts) + '\n';
    source->insert(versionEnd + 1, defines);
    return source;
}

}  // namespace tv::compositor
