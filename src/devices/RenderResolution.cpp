/*
 * Turns asked-for sizes and preset texts into render sizes. Custom and asked-for sides are rounded
 * down to even, raised to the minimum target and capped at the pixel buffer limit. Fixed presets
 * are returned as listed, and the stage size is returned unchanged.
 */
#include "devices/RenderResolution.h"

#include "media/PixelBuffer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tv::devices {

namespace {

constexpr int kMaximumSide = media::PixelBuffer::kMaximumSide;
static_assert(kMaximumSide % 2 == 0, "the clamp must keep sides even");

// Rounds a positive side down to even: 1081 gives 1080.
int evenFloor(int side) { return side - (side % 2); }

struct NamedPreset {
    const char* name;
    RenderSize size;
};

constexpr std::array<NamedPreset, 7> kFixedPresets{{
    {"1920x1080", {1920, 1080}},
    {"3840x2160", {3840, 2160}},
    {"1280x720", {1280, 720}},
    {"2560x1440", {2560, 1440}},
    {"1920x1440", {1920, 1440}},
    {"2732x2048", {2732, 2048}},
    {"1920x1200", {1920, 1200}},
}};

// Zero and negative custom sides are raised to the minimum rather than rejected, so a stored 0 x 0
// custom size gives 320 x 240.
int customSide(int side, int minimum)
{
    if (side < minimum)
        return minimum;
    return std::min(evenFloor(side), kMaximumSide);
}

}  // namespace

std::optional<RenderSize> normalizedTargetSize(int width, int height)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    // For example, 1921 x 241 gives 1920 x 240, and 100 x 100 gives 320 x 240.
    auto side = [](int value, int minimum) {
        const int even = evenFloor(value);
        if (even <= minimum)
            return minimum;
        return std::min(even, kMaximumSide);
    };
    return RenderSize{side(width, kMinimumTargetWidth), side(height, kMinimumTargetHeight)};
}

RenderSize resolutionForPreset(const QString& preset, RenderSize custom, RenderSize stage)
{
    for (const NamedPreset& named : kFixedPresets) {
        if (preset == QLatin1String(named.name))
            return named.size;
    }
    if (preset == QLatin1String(kPresetCustom))
        return {customSide(custom.width, kMinimumTargetWidth), customSide(custom.height, kMinimumTargetHeight)};
    return stage;
}

}  // namespace tv::devices
