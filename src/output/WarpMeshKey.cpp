/*
 * Builds a hashable cache key from a warp mesh's column and row counts, the subdivisions and its
 * control points quantised to 400 steps per unit. The hash mixes all of those fields.
 */
#include "output/WarpMeshKey.h"

#include "model/ProjectionWarpMesh.h"

#include <cmath>
#include <functional>
#include <limits>

namespace tv::output {

std::optional<std::int32_t> WarpMeshKey::quantized(double value)
{
    // std::round rounds halves away from zero.
    const double scaled = std::round(value * kQuantizationSteps);
    // NaN and infinities stay non-finite after scaling, so they are refused here together with
    // values outside the int32 range, which keeps the cast below defined.
    if (!std::isfinite(scaled) || scaled < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || scaled > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(scaled);
}

std::optional<WarpMeshKey> WarpMeshKey::make(const model::ProjectionWarpMesh& mesh, qint64 subdivisions)
{
    WarpMeshKey key;
    key.columns = mesh.columns;
    key.rows = mesh.rows;
    key.subdivisions = subdivisions;
    key.quantizedPoints.reserve(mesh.controlPoints.size() * 2);
    for (const QPointF& point : mesh.controlPoints) {
        const std::optional<std::int32_t> x = quantized(point.x());
        const std::optional<std::int32_t> y = quantized(point.y());
        // One coordinate that does not fit rejects the whole mesh, so no partial key is returned.
        if (!x || !y)
            return std::nullopt;
        key.quantizedPoints.push_back(*x);
        key.quantizedPoints.push_back(*y);
    }
    return key;
}

std::size_t WarpMeshKeyHash::operator()(const WarpMeshKey& key) const
{
    // The seed starts from the number of stored coordinates and then folds in every field in a
    // fixed order, so equal keys always hash equally.
    std::size_t seed = key.quantizedPoints.size();
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<qint64>{}(key.columns));
    mix(std::hash<qint64>{}(key.rows));
    mix(std::hash<qint64>{}(key.subdivisions));
    for (const std::int32_t value : key.quantizedPoints)
        mix(std::hash<std::int32_t>{}(value));
    return seed;
}

}  // namespace tv::output
