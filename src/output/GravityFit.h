#pragma once
// The gravity fit rule: where a source picture lands when it is scaled into
// a target frame by a VideoWallGravity. Pure; any thread.

#include "model/VideoWallGravity.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tv::output {

// A custom factor this small in magnitude (or not finite) counts as 1.
inline constexpr double kSmallestCustomGravityScale = 1e-4;

// The rectangle the whole source covers, in target coordinates (origin at
// the target's top-left). With `fill` and `custom` it may reach beyond the
// target (that part is cut); with `fit` and a small `custom` it leaves
// empty bands. No gravity, or a source or target whose aspect ratio is not
// positive and finite, stretches. `scaleX` and `scaleY` count only for `custom`.
[[nodiscard]] QRectF fitSourceIntoTarget(std::optional<model::VideoWallGravity> gravity, QSizeF source, QSizeF target,
                                         double scaleX = 1.0, double scaleY = 1.0);

// A display's screen-fit text as a gravity: texts naming no case, and no
// text, are `stretch`.
[[nodiscard]] model::VideoWallGravity screenFitGravity(const std::optional<QString>& screenFitMode);

}  // namespace tv::output
