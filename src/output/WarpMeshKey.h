#pragma once
// WarpMeshKey: a warp mesh's grid as a cache key. Each control point is
// kept as round(x * 400) and round(y * 400) (halves away from zero), so
// meshes whose points differ by less than half of 1/400 share vertex
// buffers and previews, and small numeric noise does not defeat the
// caches. Plain value; any thread.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tv::model {
struct ProjectionWarpMesh;
}

namespace tv::output {

struct WarpMeshKey {
    // Steps per unit of the normalised point coordinates.
    static constexpr double kQuantizationSteps = 400.0;

    qint64 columns = 0;
    qint64 rows = 0;
    qint64 subdivisions = 0;
    std::vector<std::int32_t> quantizedPoints;  // x, y of each point in order

    // The key of `mesh` tessellated with `subdivisions`; none when a point
    // is not finite or its quantised value does not fit in 32 bits (such a
    // mesh is never warped).
    [[nodiscard]] static std::optional<WarpMeshKey> make(const model::ProjectionWarpMesh& mesh, qint64 subdivisions);
    // round(value * 400) when it fits in 32 bits.
    [[nodiscard]] static std::optional<std::int32_t> quantized(double value);

    friend bool operator==(const WarpMeshKey&, const WarpMeshKey&) = default;
};

struct WarpMeshKeyHash {
    [[nodiscard]] std::size_t operator()(const WarpMeshKey& key) const;
};

}  // namespace tv::output
