#pragma once
// ProjectionWarpMesh: an optional grid warp of a canvas output or a
// compositor layer. `controlPoints` are in normalised target coordinates
// (x 0 left, 1 right; y 0 top, 1 bottom), row by row: the point of column c
// and row r is element c + r * columns. Building or resizing keeps the counts
// within 2 ... 16; decoding takes the stored counts and points as they are,
// without checking that the point count matches. A missing point reads as
// (0, 0).
//
// A decoded mesh may carry any counts (a document can say 10^9 columns).
// The operations that evaluate or rebuild the grid act only on counts of
// 2 ... 16 (hasUsableCounts()); on other meshes evaluation is the identity
// and no operation loops over the stored counts. Plain value, any thread.

#include "model/Result.h"

#include <QJsonValue>
#include <QPointF>

#include <vector>

namespace tv::model {

struct ProjectionWarpMesh {
    static constexpr qint64 kMinimumCount = 2;
    static constexpr qint64 kMaximumCount = 16;
    static constexpr qint64 kDefaultCount = 3;

    bool isEnabled = false;
    qint64 columns = kDefaultCount;
    qint64 rows = kDefaultCount;
    std::vector<QPointF> controlPoints = defaultControlPoints(kDefaultCount, kDefaultCount);

    // Subdivisions per side of the triangle mesh given to the GPU.
    static constexpr qint64 kMinimumSubdivisions = 2;
    static constexpr qint64 kMaximumSubdivisions = 32;

    // One corner of a triangle: where the picture position `texCoord` lands
    // (`position`), both normalised, y down.
    struct TriangleVertex {
        QPointF position;
        QPointF texCoord;
        friend bool operator==(const TriangleVertex&, const TriangleVertex&) = default;
    };

    // The default mesh: off, 3 x 3, identity grid.
    ProjectionWarpMesh() = default;
    // Off, counts clamped to 2 ... 16, identity grid.
    ProjectionWarpMesh(qint64 columnCount, qint64 rowCount);
    ProjectionWarpMesh(bool enabled, qint64 columnCount, qint64 rowCount);

    // The identity grid, row-major: column c, row r at (c / (columns - 1),
    // r / (rows - 1)). Counts must be at least 2.
    [[nodiscard]] static std::vector<QPointF> defaultControlPoints(qint64 columnCount, qint64 rowCount);

    // Both counts within 2 ... 16: the mesh can be evaluated and warped.
    [[nodiscard]] bool hasUsableCounts() const;

    // The point of column c, row r; (0, 0) when c or r lies outside the
    // grid or the element is beyond the stored points.
    [[nodiscard]] QPointF controlPoint(qint64 column, qint64 row) const;
    // Replaces that point; ignored under the same conditions.
    void setControlPoint(qint64 column, qint64 row, QPointF point);
    // The identity grid of the current counts; other fields unchanged. A mesh
    // whose counts are unusable is left as it is.
    void resetControlPoints();
    // New counts (clamped to 2 ... 16) keeping the current warp: each new
    // grid point is the old mesh evaluated there. A mesh with unusable counts
    // becomes the identity grid of the new size.
    void resize(qint64 columnCount, qint64 rowCount);

    // Where the picture position (u, v) lands: bilinear between the four
    // control points around it. u and v are clamped to 0 ... 1 (NaN counts as
    // 1). With unusable counts, the clamped (u, v) itself.
    [[nodiscard]] QPointF interpolatedPoint(double u, double v) const;
    // Two triangles per cell of an n x n cut of the unit square (n =
    // subdivisions clamped to 2 ... 32), cell rows outer, six vertices per
    // cell: TL, TR, BL, then TR, BR, BL.
    [[nodiscard]] std::vector<TriangleVertex> triangulate(qint64 subdivisions) const;

    // Points are compared exactly, element by element.
    friend bool operator==(const ProjectionWarpMesh&, const ProjectionWarpMesh&) = default;

    [[nodiscard]] static Result<ProjectionWarpMesh> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
