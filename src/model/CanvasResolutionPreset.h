#pragma once
// CanvasResolutionPreset: the output canvas resolutions offered by the
// canvas settings. The raw text is width, a lower-case "x" and height
// ("1920x1080"), or "Custom"; the titles use the multiplication sign.
// Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class CanvasResolutionPreset {
    r1920x1080,
    r3840x2160,
    r2560x1440,
    r1920x1200,
    r1280x720,
    r4096x2160,
    r3440x1440,
    r1080x1920,
    r1080x1080,
    r3840x1080,
    r5760x1080,
    custom,
};

inline constexpr std::array<CanvasResolutionPreset, 12> kAllCanvasResolutionPresets{
    CanvasResolutionPreset::r1920x1080, CanvasResolutionPreset::r3840x2160, CanvasResolutionPreset::r2560x1440,
    CanvasResolutionPreset::r1920x1200, CanvasResolutionPreset::r1280x720,  CanvasResolutionPreset::r4096x2160,
    CanvasResolutionPreset::r3440x1440, CanvasResolutionPreset::r1080x1920, CanvasResolutionPreset::r1080x1080,
    CanvasResolutionPreset::r3840x1080, CanvasResolutionPreset::r5760x1080, CanvasResolutionPreset::custom,
};

[[nodiscard]] QString toString(CanvasResolutionPreset preset);
// Exactly one of the twelve raw texts; "1920 x 1080" (with blanks) is none.
[[nodiscard]] std::optional<CanvasResolutionPreset> fromString(QStringView text, CanvasResolutionPreset* /*tag*/);
[[nodiscard]] const char* enumTypeName(CanvasResolutionPreset* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(CanvasResolutionPreset preset, size_t seed = 0) noexcept;

// Long title, for example "1080p Full HD (1920×1080)".
[[nodiscard]] QString displayName(CanvasResolutionPreset preset);
// Short title that the canvas settings show, for example "1080p HD".
[[nodiscard]] QString shortTitle(CanvasResolutionPreset preset);

}  // namespace tv::model
