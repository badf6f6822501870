/*
 * Works out an output's pixel size from its configuration and builds a default configuration for
 * outputs the routing does not list. It also makes a per-frame plan that scales and centres a
 * source picture in the target according to the snapshot's gravity.
 */
#include "compositor/SingleOutputGeometry.h"

#include "media/PixelBuffer.h"
#include "model/CanvasDisplayConfig.h"
#include "model/ResolutionSize.h"

#include <QStringLiteral>

#include <algorithm>

namespace tv::compositor {

namespace {
constexpr TargetSize kFallbackSize{1920, 1080};
}

TargetSize singleOutputTargetSize(const model::CanvasDisplayConfig& config)
{
    // A forced resolution that does not parse falls through to the custom sides, not straight to
    // the fallback size.
    if (config.isForceOverrideEnabled.value_or(false) && config.forcedResolution) {
        if (const auto size = model::parseResolutionString(*config.forcedResolution))
            return {size->width, size->height};
    }
    if (config.customWidth && config.customHeight && *config.customWidth >= 1 && *config.customHeight >= 1)
        return {*config.customWidth, *config.customHeight};
    if (const auto size = model::parseResolutionString(config.resolution))
        return {size->width, size->height};
    return kFallbackSize;
}

model::CanvasDisplayConfig defaultSingleOutputConfig(qint64 outputIndex)
{
    model::CanvasDisplayConfig config;
    // Labels are one-based, so output index 0 is named OUT 1.
    const QString label = QStringLiteral("OUT %1").arg(outputIndex + 1);
    config.name = label;
    config.roleLabel = label;
    config.hardwareModel.clear();
    config.resolution = QStringLiteral("1920 x 1080");
    config.colorSpace = QStringLiteral("sRGB");
    return config;
}

std::optional<SingleOutputPlan> singleOutputPlan(const IndependentOutputSnapshot& snapshot, int sourceWidth,
                                                 int sourceHeight)
{
    // Sizes come from documents; the narrowing to int is checked here so
    // that no wrapped size reaches a pool or a GPU pass.
    if (snapshot.targetW < 1 || snapshot.targetH < 1 || snapshot.targetW > media::PixelBuffer::kMaximumSide ||
        snapshot.targetH > media::PixelBuffer::kMaximumSide)
        return std::nullopt;
    SingleOutputPlan plan;
    plan.width = static_cast<int>(snapshot.targetW);
    plan.height = static_cast<int>(snapshot.targetH);
    plan.brightness = static_cast<float>(snapshot.brightness);
    plan.contrast = static_cast<float>(snapshot.contrast);
    plan.saturation = static_cast<float>(snapshot.saturation);
    if (sourceWidth > 0 && sourceHeight > 0) {
        const double w = sourceWidth;
        const double h = sourceHeight;
        const double sx = double(plan.width) / w;
        const double sy = double(plan.height) / h;
        // Gravity is matched without regard to case. Any unrecognised text takes the last branch,
        // the smaller scale, which fits the whole source.
        const QString gravity = snapshot.videoGravity.toLower();
        if (gravity == QLatin1String("stretch")) {
            plan.scaleX = sx;
            plan.scaleY = sy;
        } else if (gravity == QLatin1String("fill")) {
            plan.scaleX = plan.scaleY = std::max(sx, sy);
        } else if (gravity == QLatin1String("custom")) {
            // Custom factors scale relative to the fitting scale, so factors of 1 and 1 give the
            // same result as fit.
            const double n = std::min(sx, sy);
            plan.scaleX = snapshot.customScaleX * n;
            plan.scaleY = snapshot.customScaleY * n;
        } else {
            // For example, a 1000 x 1000 source in 1920 x 1080 gives sx = 1.92 and sy = 1.08, so
            // scale 1.08 draws it 1080 x 1080; fill would take 1.92 and draw it 1920 x 1920.
            plan.scaleX = plan.scaleY = std::min(sx, sy);
        }
        // Centres the scaled picture: 1080 wide in 1920 gives translateX = 420. A picture larger
        // than the target gets a negative translation, for example fill's 1920 high in 1080 gives
        // translateY = -420.
        plan.translateX = (double(plan.width) - w * plan.scaleX) / 2.0;
        plan.translateY = (double(plan.height) - h * plan.scaleY) / 2.0;
    }
    return plan;
}

}  // namespace tv::compositor
