#pragma once
// The master render size: the rule that turns an asked-for size into the
// target render size (even sides, at least 320 x 240, at most the pixel
// buffer limit) and the NDI resolution presets with the stored custom size.
// Plain functions; any thread.

#include <QString>

#include <optional>

namespace tv::devices {

struct RenderSize {
    int width = 0;   // pixels
    int height = 0;  // pixels
    friend bool operator==(const RenderSize&, const RenderSize&) = default;
};

// Smallest target sides (pixels): a side at or below these is raised to them.
inline constexpr int kMinimumTargetWidth = 320;
inline constexpr int kMinimumTargetHeight = 240;
// The size the renderer starts with, before routing reports a canvas.
inline constexpr RenderSize kDefaultRenderSize{1920, 1080};

// Preset texts as stored under "ndiResolutionPreset".
inline constexpr char kPresetSameAsHDMIOutput[] = "Same as HDMI Output";
inline constexpr char kPresetCustom[] = "Custom";

// The target size for an asked-for size: none when a side is below 1;
// otherwise each side rounded down to even, raised to the minimum when at or
// below it, and lowered to media::PixelBuffer::kMaximumSide above it (no
// buffer of a larger side can be made).
[[nodiscard]] std::optional<RenderSize> normalizedTargetSize(int width, int height);

// The size a preset asks for. Exact text comparison; "Custom" takes the
// custom size (width below 320 taken as 320, height below 240 as 240, others
// rounded down to even, sides above the buffer limit lowered to it); "Same
// as HDMI Output" and any unknown text take the stage canvas size.
[[nodiscard]] RenderSize resolutionForPreset(const QString& preset, RenderSize custom, RenderSize stage);

}  // namespace tv::devices
