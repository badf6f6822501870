#pragma once
// ProjectionWarpMesh: an optional grid warp of a canvas output or a
// compositor layer. `controlPoints` are in normalised target coordinates
// (x 0 left, 1 right; y 0 top, 1 bottom), row by row: the point of column c
// and row r is element c + r * columns. Building or resizing keeps the counts
// within 2 ... 16; decoding takes the stored counts and points as they are,
// without checking that the point count matches. Plain value, any thread.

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

    // The default mesh: off, 3 x 3, identity grid.
    ProjectionWarpMesh() = default;
    // Off, counts clamped to 2 ... 16, identity grid.
    ProjectionWarpMesh(qint64 columnCount, qint64 rowCount);
    ProjectionWarpMesh(bool enabled, qint64 columnCount, qint64 rowCount);

    // The identity grid, row-major: column c, row r at (c / (columns - 1),
    // r / (rows - 1)). Counts must be at least 2.
    [[nodiscard]] static std::vector<QPointF> defaultControlPoints(qint64 columnCount, qint64 rowCount);

    // Points are compared exactly, element by element.
    friend bool operator==(const ProjectionWarpMesh&, const ProjectionWarpMesh&) = default;

    [[nodiscard]] static Result<ProjectionWarpMesh> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
