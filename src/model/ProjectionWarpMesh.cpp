#include "model/ProjectionWarpMesh.h"

#include "model/JsonCoding.h"

#include <QJsonArray>

#include <algorithm>

namespace tv::model {

namespace {

constexpr QLatin1StringView kIsEnabled("isEnabled");
constexpr QLatin1StringView kColumns("columns");
constexpr QLatin1StringView kRows("rows");
constexpr QLatin1StringView kControlPoints("controlPoints");

qint64 clampCount(qint64 count)
{
    return std::clamp(count, ProjectionWarpMesh::kMinimumCount, ProjectionWarpMesh::kMaximumCount);
}

// One control point: a two-number array, x then y.
struct PointCoding {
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
    points.reserve(static_cast<size_t>(safeColumns * safeRows));
    for (qint64 r = 0; r < safeRows; ++r) {
        for (qint64 c = 0; c < safeColumns; ++c) {
            points.emplace_back(static_cast<double>(c) / static_cast<double>(safeColumns - 1),
                                static_cast<double>(r) / static_cast<double>(safeRows - 1));
        }
    }
    return points;
}

Result<ProjectionWarpMesh> ProjectionWarpMesh::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ProjectionWarpMesh mesh;
    mesh.isEnabled = reader.required<bool>(kIsEnabled);
    mesh.columns = reader.required<qint64>(kColumns);
    mesh.rows = reader.required<qint64>(kRows);
    if (!reader.ok())
        return reader.failure();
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
    writer.put(kIsEnabled, isEnabled);
    writer.put(kColumns, columns);
    writer.put(kRows, rows);
    QJsonArray points;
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
