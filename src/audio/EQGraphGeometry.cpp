/*
 * Maps equaliser gains and frequencies to graph coordinates and back, with frequency on a log10
 * axis and gain on a linear axis. Graphic bands sit at column centres; parametric bands sit at
 * their own frequency. curvePath and fillPath sort the handle points by x, draw a cubic between
 * each pair of neighbours, and run flat out to both edges. The fill path also drops to the bottom
 * and closes.
 */
#include "audio/EQGraphGeometry.h"

#include <algorithm>
#include <cmath>

namespace tv::audio::eqgraph {

namespace {

using Kind = EQPathElement::Kind;

const double kLogMinFrequency = std::log10(kMinFrequency);

// The stable sort keeps handles that share an x in their input order.
std::vector<EQGraphPoint> sortedPoints(std::span<const EQGraphHandle> handles)
{
    std::vector<EQGraphPoint> points;
    points.reserve(handles.size());
    for (const auto& handle : handles)
        points.push_back(handle.point);
    std::stable_sort(points.begin(), points.end(),
                     [](const EQGraphPoint& a, const EQGraphPoint& b) { return a.x < b.x; });
    return points;
}

// From the first point on, the cubic segments between neighbours.
void appendCurves(std::vector<EQPathElement>& path, const std::vector<EQGraphPoint>& points)
{
    path.push_back({Kind::lineTo, points.front(), {}, {}});
    for (size_t i = 1; i < points.size(); ++i) {
        const EQGraphPoint& p = points[i - 1];
        const EQGraphPoint& c = points[i];
        // Both control points sit at the midpoint x, level with their end points, so the curve is
        // flat at each handle.
        const double m = (p.x + c.x) / 2.0;
        path.push_back({Kind::cubicTo, c, {m, p.y}, {m, c.y}});
    }
}

}  // namespace

double yForGain(double gainDB, double height)
{
    // Gains are clamped to the range, so a value at or above kMaxGainDB maps to y = 0 (top) and
    // one at or below kMinGainDB maps to y = height.
    const double n = gainDB < kMaxGainDB ? (std::max(gainDB, kMinGainDB) - kMinGainDB) / (kMaxGainDB - kMinGainDB) : 1.0;
    return height - height * n;
}

std::optional<float> gainForY(double y, double height)
{
    // A non-positive, non-finite or NaN height, or a NaN y, gives no gain. Other y values are
    // clamped to the gain range.
    if (!(height > 0.0) || !std::isfinite(height) || std::isnan(y))
        return std::nullopt;
    const double r = 1.0 - y / height;
    const double gain = r >= 1.0 ? kMaxGainDB : std::max(r, 0.0) * (kMaxGainDB - kMinGainDB) + kMinGainDB;
    return static_cast<float>(gain);
}

double xForFrequency(double frequency, double width)
{
    // This test also sends a NaN frequency to the right edge.
    if (!(frequency < kMaxFrequency))
        return width;
    return width * (std::log10(std::max(frequency, kMinFrequency)) - kLogMinFrequency) / kFrequencyDecades;
}

std::optional<float> frequencyForX(double x, double width)
{
    if (!(width > 0.0) || !std::isfinite(width) || std::isnan(x))
        return std::nullopt;
    // The inverse of xForFrequency: a fraction s of the width is s decades above kMinFrequency.
    // Values left of 0 map to kMinFrequency.
    const double s = x / width;
    if (s >= 1.0)
        return static_cast<float>(kMaxFrequency);
    return static_cast<float>(std::pow(10.0, std::max(s, 0.0) * kFrequencyDecades + kLogMinFrequency));
}

double graphicBandX(int index, double width)
{
    // Each band is centred in its own column of width / kGraphicBandCount.
    const double column = width / kGraphicBandCount;
    return column * 0.5 + column * index;
}

std::vector<EQGraphHandle> graphicHandles(std::span<const float> eqBands, double width, double height)
{
    std::vector<EQGraphHandle> handles;
    handles.reserve(kGraphicBandCount);
    for (int i = 0; i < kGraphicBandCount; ++i) {
        const auto index = static_cast<size_t>(i);
        // Bands missing from a short eqBands are drawn at 0 dB.
        const double gain = index < eqBands.size() ? eqBands[index] : 0.0;
        handles.push_back({{graphicBandX(i, width), yForGain(gain, height)}, true});
    }
    return handles;
}

std::vector<EQGraphHandle> parametricHandles(std::span<const model::ParametricEQBand> bands, double width,
                                             double height)
{
    std::vector<EQGraphHandle> handles;
    handles.reserve(bands.size());
    for (const auto& band : bands)
        handles.push_back({{xForFrequency(band.frequency, width), yForGain(band.gain, height)}, band.isEnabled});
    return handles;
}

std::vector<EQPathElement> curvePath(std::span<const EQGraphHandle> handles, double width)
{
    if (handles.empty())
        return {};
    const auto points = sortedPoints(handles);
    std::vector<EQPathElement> path;
    // The curve starts at the left edge at the height of the lowest-frequency handle.
    path.push_back({Kind::moveTo, {0.0, points.front().y}, {}, {}});
    appendCurves(path, points);
    path.push_back({Kind::lineTo, {width, points.back().y}, {}, {}});
    return path;
}

std::vector<EQPathElement> fillPath(std::span<const EQGraphHandle> handles, double width, double height)
{
    if (handles.empty())
        return {};
    const auto points = sortedPoints(handles);
    std::vector<EQPathElement> path;
    // The fill starts at the bottom-left corner, rises to the curve, and comes back along the
    // bottom after the right edge.
    path.push_back({Kind::moveTo, {0.0, height}, {}, {}});
    path.push_back({Kind::lineTo, {0.0, points.front().y}, {}, {}});
    appendCurves(path, points);
    path.push_back({Kind::lineTo, {width, points.back().y}, {}, {}});
    path.push_back({Kind::lineTo, {width, height}, {}, {}});
    path.push_back({Kind::close, {}, {}, {}});
    return path;
}

}  // namespace tv::audio::eqgraph
