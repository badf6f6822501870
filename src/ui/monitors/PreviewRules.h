#pragma once
// The preview scrub bar's geometry and the still views' drawing rules as
// plain functions: the bar's span and markers, the time a press seeks to,
// the playhead dot, the waveform's reduction and outline, and where an
// image lands for a gravity. Pure.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tv::ui::preview_rules {

// The bar lays a cue out over at least this many seconds.
inline constexpr double kMinimumBarDuration = 0.1;
inline constexpr double kBarHeight = 30;

struct BarGeometry {
    double duration = kMinimumBarDuration;  // D
    double inX = 0;
    double outX = 0;
    double spanX = 0;      // where the in-out span starts
    double spanWidth = 0;  // max(outX - inX, 0)
    double inMarkerX = 0;  // markers stop 2 pt before the right edge
    double outMarkerX = 0;
};
[[nodiscard]] BarGeometry barGeometry(std::optional<double> duration, double inPoint, std::optional<double> outPoint,
                                      double width);
// The time a press or drag at x seeks to, within 0...D.
[[nodiscard]] double seekTime(double x, double width, double barDuration);
// The playhead dot's left edge.
[[nodiscard]] double playheadX(double previewTime, double duration, double width);

// At most `count` peaks, each the largest value of its bucket (and not below 0).
[[nodiscard]] std::vector<float> resamplePeaks(const std::vector<float>& values, int count);
// The number of peaks drawn for a width: the width, kept to 20...300.
[[nodiscard]] int peakCount(double width);
// The outline symmetric about the middle line; empty without peaks.
[[nodiscard]] QPainterPath waveformPolygon(const std::vector<float>& peaks, double width, double height);

// Where an image of `image` size is drawn in `area` for "stretch", "fill"
// or (any other text) fit; the comparison is exact.
[[nodiscard]] QRectF gravityRect(QSizeF image, const QRectF& area, const QString& gravity);

}  // namespace tv::ui::preview_rules
