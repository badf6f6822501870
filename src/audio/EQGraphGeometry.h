#pragma once
// The equaliser inspector's graph in numbers: gain to height and back,
// frequency to a logarithmic position (20 Hz ... 20 kHz) and back, the band
// handles and the curve and fill outlines through them. Positions are in the
// graph area's own coordinates: origin top-left, y downwards, w by h points.
// Pure functions; any thread.

#include "model/ParametricEQBand.h"

#include <optional>
#include <span>
#include <vector>

namespace tv::audio {

struct EQGraphPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const EQGraphPoint&, const EQGraphPoint&) = default;
};

// One handle: where it sits and whether it is drawn lit (with its glow).
struct EQGraphHandle {
    EQGraphPoint point;
    bool isLit = true;
    friend bool operator==(const EQGraphHandle&, const EQGraphHandle&) = default;
};

// One element of an outline, in the order a painter path takes them.
struct EQPathElement {
    enum class Kind { moveTo, lineTo, cubicTo, close };
    Kind kind = Kind::moveTo;
    EQGraphPoint to;        // unused by close
    EQGraphPoint control1;  // cubicTo only
    EQGraphPoint control2;  // cubicTo only
    friend bool operator==(const EQPathElement&, const EQPathElement&) = default;
};

namespace eqgraph {

inline constexpr double kMaxGainDB = 12.0;
inline constexpr double kMinGainDB = -12.0;
inline constexpr double kMinFrequency = 20.0;     // Hz, left edge
inline constexpr double kMaxFrequency = 20000.0;  // Hz, right edge
inline constexpr double kFrequencyDecades = 3.0;  // log10(20000 / 20)
inline constexpr int kGraphicBandCount = 8;

// Gains beyond +-12 dB sit on the edge; the value itself is not changed.
[[nodiscard]] double yForGain(double gainDB, double height);
// The gain under a pointer height, -12 ... +12 dB, linear in the height.
// None when the area has no height or the position is not a number.
[[nodiscard]] std::optional<float> gainForY(double y, double height);

// 20 Hz or below on the left edge, 20 kHz or above on the right edge.
[[nodiscard]] double xForFrequency(double frequency, double width);
// The frequency under a pointer position, 20 ... 20000 Hz. None when the
// area has no width or the position is not a number.
[[nodiscard]] std::optional<float> frequencyForX(double x, double width);

// Centre of the i-th of eight equal columns.
[[nodiscard]] double graphicBandX(int index, double width);

// Always eight handles; bands missing from a shorter list sit at 0 dB.
[[nodiscard]] std::vector<EQGraphHandle> graphicHandles(std::span<const float> eqBands, double width, double height);
// One handle per band in list order; disabled bands are not lit.
[[nodiscard]] std::vector<EQGraphHandle> parametricHandles(std::span<const model::ParametricEQBand> bands,
                                                           double width, double height);

// The smooth line through the points (sorted by x, stable), extended
// horizontally to both edges. Empty for no points.
[[nodiscard]] std::vector<EQPathElement> curvePath(std::span<const EQGraphHandle> handles, double width);
// The area between the curve and the bottom edge, closed. Empty for no points.
[[nodiscard]] std::vector<EQPathElement> fillPath(std::span<const EQGraphHandle> handles, double width, double height);

}  // namespace eqgraph

}  // namespace tv::audio
