#pragma once
// VideoWallGravity: how a source picture is scaled into a target frame. The
// routing settings store it by raw text, and its texts are also the
// vocabulary of a display's screen-fit mode. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class VideoWallGravity {
    fit,
    fill,
    stretch,
    custom,
};

inline constexpr std::array<VideoWallGravity, 4> kAllVideoWallGravities{
    VideoWallGravity::fit,
    VideoWallGravity::fill,
    VideoWallGravity::stretch,
    VideoWallGravity::custom,
};

[[nodiscard]] QString toString(VideoWallGravity value);
// Exactly one of the raw texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<VideoWallGravity> fromString(QStringView text, VideoWallGravity* /*tag*/);
[[nodiscard]] const char* enumTypeName(VideoWallGravity* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(VideoWallGravity value, size_t seed = 0) noexcept;

}  // namespace tv::model
