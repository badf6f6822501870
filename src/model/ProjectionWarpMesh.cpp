/*
 * Builds, edits, evaluates and codes a row-major grid of warp control points. Constructors and
 * resize clamp the counts to 2 ... 16, while fromJson stores decoded counts and points unchecked,
 * so every point access goes through elementIndex, which checks the column, the row, their product
 * and the stored size. interpolatedPoint is the one evaluator: resize samples the old grid with it
 * before replacing the fields, and triangulate samples it to make GPU vertices. Points travel in
 * JSON as [x, y] arrays.
 */
#include "model/ProjectionWarpMesh.h"

#include "model/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tv::model {

namespace {

constexpr QLatin1StringView kProjectionWarpMeshIsEnabled("isEnabled");
constexpr QLatin1StringView kColumns("columns");
constexpr QLatin1StringView kRows("rows");
constexpr QLatin1StringView kControlPoints("controlPoints");

// Keeps any count within 2 ... 16: 0 becomes 2 and 100 becomes 16, so grids built here hold at
// most 256 points.
qint64 clampCount(qint64 count)
{
    return std::clamp(count, ProjectionWarpMesh::kMinimumCount, ProjectionWarpMesh::kMaximumCount);
}

// One control point: a two-number array, x then y.
struct PointCoding {
    // Exactly two numbers are accepted; a failing coordinate is reported under index 0 or 1, so
    // the error path names which one failed.
    static Result<QPointF> decode(const QJsonValue& value)
    {
        if (!value.isArray())
            return json::typeMismatch("array", value);
        const QJsonArray pair = value.toArray();
        if (pair.size() != 2)
            return fail(QStringLiteral("expected a point of 2 numbers but found %1").arg(pair.size()));
        auto x = json::decode<double>(pair.at(0));
        if (!x)
            return x.failure().underIndex(0);
        auto y = json::decode<double>(pair.at(1));
        if (!y)
            return y.failure().underIndex(1);
        return QPointF(*x, *y);
    }

    static Result<QJsonValue> encode(const QPointF& point)
    {
        auto x = json::encode(point.x());
        if (!x)
            return x.failure().underIndex(0);
        auto y = json::encode(point.y());
        if (!y)
            return y.failure().underIndex(1);
        return QJsonValue(QJsonArray{*x, *y});
    }
};

// Element c + r * columns, when c and r lie on the grid and the element is
// stored. Decoded counts can be anything, so the arithmetic is checked.
std::optional<size_t> elementIndex(const ProjectionWarpMesh& mesh, qint64 column, qint64 row)
{
    // The range test comes first, so negative or too-large indices never reach the arithmetic; the
    // counts here may be decoded and unclamped.
    if (column < 0 || column >= mesh.columns || row < 0 || row >= mesh.rows)
        return std::nullopt;
    qint64 index = 0;
    // For a 3-column grid, column 1 of row 2 is 2 * 3 + 1 = 7; a product or sum that overflows
    // qint64 yields no index instead of a wrapped one.
    if (__builtin_mul_overflow(row, mesh.columns, &index) || __builtin_add_overflow(index, column, &index))
        return std::nullopt;
    // Decoding does not match the point count to columns * rows, so an index on the grid can still
    // lie beyond the stored points.
    if (static_cast<quint64>(index) >= mesh.controlPoints.size())
        return std::nullopt;
    return static_cast<size_t>(index);
}

// 0 ... 1, NaN as 1.
double clampProjectionWarpMeshUnit(double value)
{
    // std::clamp would pass NaN through unchanged, because every comparison with NaN is false, so
    // NaN is mapped to 1 first.
    if (std::isnan(value))
        return 1.0;
    return std::clamp(value, 0.0, 1.0);
}

Result<std::vector<QPointF>> decodePoints(const QJsonValue& value)
{
    if (!value.isArray())
        return json::typeMismatch("array", value);
    const QJsonArray array = value.toArray();
    std::vector<QPointF> points;
    points.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto point = PointCoding::decode(array.at(i));
        if (!point)
            return point.failure().underIndex(i);
        points.push_back(*point);
    }
    return points;
}

}  // namespace

ProjectionWarpMesh::ProjectionWarpMesh(qint64 columnCount, qint64 rowCount)
    : ProjectionWarpMesh(false, columnCount, rowCount)
{
}

// columns and rows are declared before controlPoints, so they are clamped before
// defaultControlPoints reads them; reordering the fields would build the grid from unclamped
// counts.
ProjectionWarpMesh::ProjectionWarpMesh(bool enabled, qint64 columnCount, qint64 rowCount)
    : isEnabled(enabled),
      columns(clampCount(columnCount)),
      rows(clampCount(rowCount)),
      controlPoints(defaultControlPoints(columns, rows))
{
}

std::vector<QPointF> ProjectionWarpMesh::defaultControlPoints(qint64 columnCount, qint64 rowCount)
{
    // Counts below 2 would divide by zero; they are a caller error, answered
    // with the smallest valid grid rather than NaN points.
    const qint64 safeColumns = clampCount(columnCount);
    const qint64 safeRows = clampCount(rowCount);
    std::vector<QPointF> points;
    // For 3 x 3, the nine points run (0, 0), (0.5, 0), (1, 0), then (0, 0.5) and so on, row by
    // row, ending at (1, 1).
    points.reserve(static_cast<size_t>(safeColumns * safeRows));
    for (qint64 r = 0; r < safeRows; ++r) {
        for (qint64 c = 0; c < safeColumns; ++c) {
            points.emplace_back(static_cast<double>(c) / static_cast<double>(safeColumns - 1),
                                static_cast<double>(r) / static_cast<double>(safeRows - 1));
        }
    }
    return points;
}

bool ProjectionWarpMesh::hasUsableCounts() const
{
    return columns >= kMinimumCount && columns <= kMaximumCount && rows >= kMinimumCount && rows <= kMaximumCount;
}

QPointF ProjectionWarpMesh::controlPoint(qint64 column, qint64 row) const
{
    const std::optional<size_t> index = elementIndex(*this, column, row);
    return index ? controlPoints[*index] : QPointF(0, 0);
}

void ProjectionWarpMesh::setControlPoint(qint64 column, qint64 row, QPointF point)
{
    if (const std::optional<size_t> index = elementIndex(*this, column, row))
        controlPoints[*index] = point;
}

void ProjectionWarpMesh::resetControlPoints()
{
    // defaultControlPoints clamps its counts, so calling it with, say, 1 column would store a
    // 2-wide grid while columns stayed 1; the check keeps counts and points consistent.
    if (hasUsableCounts())
        controlPoints = defaultControlPoints(columns, rows);
}

void ProjectionWarpMesh::resize(qint64 columnCount, qint64 rowCount)
{
    const qint64 newColumns = clampCount(columnCount);
    const qint64 newRows = clampCount(rowCount);
    std::vector<QPointF> points;
    points.reserve(static_cast<size_t>(newColumns * newRows));
    for (qint64 r = 0; r < newRows; ++r) {
        for (qint64 c = 0; c < newColumns; ++c) {
            // Each new point is the current mesh evaluated at the new grid position, so shrinking
            // 3 x 3 to 2 x 2 keeps the four old corners.
            points.push_back(interpolatedPoint(static_cast<double>(c) / static_cast<double>(newColumns - 1),
                                               static_cast<double>(r) / static_cast<double>(newRows - 1)));
        }
    }
    // The fields change only after sampling, because interpolatedPoint reads the old columns, rows
    // and points; assigning them earlier would sample a mismatched grid.
    columns = newColumns;
    rows = newRows;
    controlPoints = std::move(points);
}

QPointF ProjectionWarpMesh::interpolatedPoint(double u, double v) const
{
    u = clampProjectionWarpMeshUnit(u);
    v = clampProjectionWarpMeshUnit(v);
    // Fewer than two points a side has no cell to interpolate in; more than
    // sixteen is no mesh this program makes. Both leave the picture as it is.
    if (!hasUsableCounts())
        return QPointF(u, v);
    const double fx = u * static_cast<double>(columns - 1);
    const double fy = v * static_cast<double>(rows - 1);
    // u = 1 falls in the last cell, not beyond it.
    const qint64 x0 = std::min(columns - 2, static_cast<qint64>(fx));
    const qint64 y0 = std::min(rows - 2, static_cast<qint64>(fy));
    // With 3 columns, u = 0.75 gives fx 1.5, x0 1 and tx 0.5, halfway between columns 1 and 2; u =
    // 1 gives fx 2, x0 1 and tx 1.
    const double tx = fx - static_cast<double>(x0);
    const double ty = fy - static_cast<double>(y0);
    const QPointF p00 = controlPoint(x0, y0);
    const QPointF p10 = controlPoint(x0 + 1, y0);
    const QPointF p01 = controlPoint(x0, y0 + 1);
    const QPointF p11 = controlPoint(x0 + 1, y0 + 1);
    const QPointF top = (1.0 - tx) * p00 + tx * p10;
    const QPointF bottom = (1.0 - tx) * p01 + tx * p11;
    return (1.0 - ty) * top + ty * bottom;
}

std::vector<ProjectionWarpMesh::TriangleVertex> ProjectionWarpMesh::triangulate(qint64 subdivisions) const
{
    // n is clamped so that the vertex count 6 n^2 stays between 24 and 6144, and each cell side is
    // 1 / n wide.
    const qint64 n = std::clamp(subdivisions, kMinimumSubdivisions, kMaximumSubdivisions);
    const double step = 1.0 / static_cast<double>(n);
    std::vector<TriangleVertex> vertices;
    vertices.reserve(static_cast<size_t>(6 * n * n));
    for (qint64 i = 0; i < n; ++i) {
        for (qint64 j = 0; j < n; ++j) {
            const double uL = static_cast<double>(j) * step;
            const double uR = static_cast<double>(j + 1) * step;
            const double vT = static_cast<double>(i) * step;
            const double vB = static_cast<double>(i + 1) * step;
            const TriangleVertex topLeft{interpolatedPoint(uL, vT), QPointF(uL, vT)};
            const TriangleVertex topRight{interpolatedPoint(uR, vT), QPointF(uR, vT)};
            const TriangleVertex bottomLeft{interpolatedPoint(uL, vB), QPointF(uL, vB)};
            const TriangleVertex bottomRight{interpolatedPoint(uR, vB), QPointF(uR, vB)};
            // Both triangles share the TR-BL diagonal and list their corners in the same rotation,
            // so they have the same winding.
            vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
        }
    }
    return vertices;
}

Result<ProjectionWarpMesh> ProjectionWarpMesh::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    // The mesh starts as the default 3 x 3 grid; the decoded counts replace its counts without
    // clamping, and the decoded points replace its points whatever their number.
    ProjectionWarpMesh mesh;
    mesh.isEnabled = reader.required<bool>(kProjectionWarpMeshIsEnabled);
    mesh.columns = reader.required<qint64>(kColumns);
    mesh.rows = reader.required<qint64>(kRows);
    if (!reader.ok())
        return reader.failure();
    // controlPoints is read raw and decoded with PointCoding so that each point can be an [x, y]
    // array; an absent key is a missing-key failure under its name.
    const QJsonValue points = reader.raw(kControlPoints);
    if (json::isAbsent(points))
        return json::missingKey().under(QString(kControlPoints));
    auto decoded = decodePoints(points);
    if (!decoded)
        return decoded.failure().under(QString(kControlPoints));
    mesh.controlPoints = std::move(*decoded);
    return mesh;
}

Result<QJsonValue> ProjectionWarpMesh::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kProjectionWarpMeshIsEnabled, isEnabled);
    writer.put(kColumns, columns);
    writer.put(kRows, rows);
    QJsonArray points;
    // Points are encoded in stored order; the first failure is recorded under controlPoints with
    // its index and ends the loop.
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        auto point = PointCoding::encode(controlPoints[i]);
        if (!point) {
            writer.failAt(kControlPoints, point.failure().underIndex(static_cast<qsizetype>(i)));
            break;
        }
        points.append(*point);
    }
    writer.putRaw(kControlPoints, points);
    return writer.finish();
}

}  // namespace tv::model
