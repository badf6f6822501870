/*
 * Exercises ProjectionWarpMesh, a grid of control points stored row by row whose default is an
 * evenly spaced identity over the unit square. The tests cover construction, JSON coding, bilinear
 * lookup, point access, reset, resize and triangulation. The constructor and resize keep columns
 * and rows within 2 to 16, while decoding and the local decoded helper take counts and points
 * exactly as stored. Many cases therefore check how the other methods treat counts that disagree
 * with the point list. For such unusable meshes, lookups pass the clamped coordinates through,
 * reads give (0, 0), writes and resets do nothing, and resize starts over from the identity.
 */
#include "model/ProjectionWarpMesh.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

// Wraps the parsed object in the QJsonValue that fromJson takes; malformed text yields a null
// document whose object is empty.
QJsonValue parseProjectionWarpMesh(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(ProjectionWarpMesh, DefaultIsAnOffThreeByThreeIdentityGrid)
{
    // Identity points sit at (column / (columns - 1), row / (rows - 1)), listed row by row, so the
    // centre of the 3 x 3 default is element 4 at (0.5, 0.5).
    const ProjectionWarpMesh mesh;
    EXPECT_FALSE(mesh.isEnabled);
    EXPECT_EQ(mesh.columns, 3);
    EXPECT_EQ(mesh.rows, 3);
    const std::vector<QPointF> expected{{0, 0},   {0.5, 0},   {1, 0},   {0, 0.5}, {0.5, 0.5},
                                        {1, 0.5}, {0, 1},     {0.5, 1}, {1, 1}};
    EXPECT_EQ(mesh.controlPoints, expected);
}

TEST(ProjectionWarpMesh, ConstructionClampsCountsToTwoThroughSixteen)
{
    // Counts of 1 and 40 clamp to 2 columns and 16 rows, giving 2 * 16 = 32 points; element 2
    // starts row 1, at y = 1 / (16 - 1).
    const ProjectionWarpMesh narrow(1, 40);
    EXPECT_EQ(narrow.columns, 2);
    EXPECT_EQ(narrow.rows, 16);
    EXPECT_EQ(narrow.controlPoints.size(), 32u);
    EXPECT_EQ(narrow.controlPoints.back(), QPointF(1, 1));
    EXPECT_EQ(narrow.controlPoints[2], QPointF(0, 1.0 / 15.0));

    // The three-argument form also sets isEnabled; with 4 columns the step along x is 1 / 3, so
    // element 1 is (1/3, 0).
    const ProjectionWarpMesh enabled(true, 4, 2);
    EXPECT_TRUE(enabled.isEnabled);
    EXPECT_EQ(enabled.controlPoints[1], QPointF(1.0 / 3.0, 0));
}

TEST(ProjectionWarpMesh, JsonWritesPointsAsPairsAndRoundTrips)
{
    ProjectionWarpMesh mesh(true, 2, 2);
    // Element 3 of a 2 x 2 mesh is the bottom-right corner; coordinates outside the unit square
    // are accepted and survive the round trip.
    mesh.controlPoints[3] = QPointF(1.25, -0.125);
    auto encoded = mesh.toJson();
    ASSERT_TRUE(encoded);
    // The compact text lists keys alphabetically, as QJsonObject keeps them, and writes each point
    // as an [x, y] pair.
    EXPECT_EQ(QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"columns":2,"controlPoints":[[0,0],[1,0],[0,1],[1.25,-0.125]],"isEnabled":true,"rows":2})"));
    auto decoded = ProjectionWarpMesh::fromJson(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, mesh);
    // Equality compares points exactly, so a 0.001 shift in one coordinate is enough to make the
    // meshes differ.
    ProjectionWarpMesh moved = mesh;
    moved.controlPoints[0].setX(0.001);
    EXPECT_NE(moved, mesh);
}

TEST(ProjectionWarpMesh, DecodingTakesCountsAndPointsAsStored)
{
    // 40 columns with only four points decodes without clamping or a count check, so the methods
    // that read the mesh must cope with the mismatch.
    auto r = ProjectionWarpMesh::fromJson(
        parseProjectionWarpMesh(R"({"isEnabled":false,"columns":40,"rows":3,"controlPoints":[[0,0],[1,0],[0,1],[1,1]]})"));
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_EQ(r->columns, 40);
    EXPECT_EQ(r->controlPoints.size(), 4u);
}

TEST(ProjectionWarpMesh, DecodingFailuresNameTheKey)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each message starts with the path to the offending value; for points the path adds the index
    // of the point and then of the coordinate.
    const Case cases[] = {
        {R"({"isEnabled":true,"columns":3,"controlPoints":[]})", "rows: required key is missing or null"},
        {R"({"isEnabled":true,"columns":3,"rows":3})", "controlPoints: required key is missing or null"},
        {R"({"isEnabled":1,"columns":3,"rows":3,"controlPoints":[]})", "isEnabled: expected Boolean but found number"},
        {R"({"isEnabled":true,"columns":2.5,"rows":3,"controlPoints":[]})", "columns: expected an integer but found 2.5"},
        {R"({"isEnabled":true,"columns":3,"rows":3,"controlPoints":[[0,0],[1]]})",
         "controlPoints[1]: expected a point of 2 numbers but found 1"},
        {R"({"isEnabled":true,"columns":3,"rows":3,"controlPoints":[[0,"a"]]})",
         "controlPoints[0][1]: expected number but found string"},
        {R"({"isEnabled":true,"columns":3,"rows":3,"controlPoints":{}})",
         "controlPoints: expected array but found object"},
    };
    for (const auto& c : cases) {
        auto r = ProjectionWarpMesh::fromJson(parseProjectionWarpMesh(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
}

TEST(ProjectionWarpMesh, NonFinitePointFailsEncodingWithItsPath)
{
    ProjectionWarpMesh mesh;
    // Element 4 is the centre point and index 1 is its y, which gives the path in the expected
    // message; encoding stops with an error rather than writing infinity.
    mesh.controlPoints[4].setY(std::numeric_limits<double>::infinity());
    auto r = mesh.toJson();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("controlPoints[4][1]: cannot encode a non-finite number"));
}

namespace {

// A 3 x 3 identity mesh whose centre point sits at (0.6, 0.4).
ProjectionWarpMesh movedCentre()
{
    // Column 1, row 1 is element 1 + 1 * 3 = 4 of the default grid.
    ProjectionWarpMesh mesh;
    mesh.setControlPoint(1, 1, QPointF(0.6, 0.4));
    return mesh;
}

// A decoded mesh: counts and points exactly as a document stored them.
ProjectionWarpMesh decoded(qint64 columns, qint64 rows, std::vector<QPointF> points)
{
    // Assigning the fields directly skips the clamping done by the constructor and resize, so the
    // counts and the number of points need not agree.
    ProjectionWarpMesh mesh;
    mesh.columns = columns;
    mesh.rows = rows;
    mesh.controlPoints = std::move(points);
    return mesh;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The largest qint64, used to probe count arithmetic that could overflow.
constexpr qint64 kHugeCount = std::numeric_limits<qint64>::max();

}  // namespace

TEST(ProjectionWarpMesh, InterpolatedPointTable)
{
    // Nine points that are not the identity, so a pass-through shows.
    const std::vector<QPointF> warped{{0.1, 0.1}, {0.5, 0}, {0.9, 0.1}, {0, 0.5}, {0.5, 0.5},
                                      {1, 0.5},   {0.1, 0.9}, {0.5, 1}, {0.9, 0.9}};
    // Moving only the last point to (2, 2) shows whether u = v = 1 lands in the last cell rather
    // than past the grid.
    ProjectionWarpMesh farCorner;
    farCorner.setControlPoint(2, 2, QPointF(2, 2));
    struct Case {
        const char* what;
        ProjectionWarpMesh mesh;
        double u;
        double v;
        QPointF expected;
    };
    // At u = 0.25, v = 0.5 the lookup sits midway between (0, 0.5) and the moved centre (0.6,
    // 0.4), giving (0.3, 0.45). At u = v = 0.75 in farCorner, the corners (0.5, 0.5), (1, 0.5),
    // (0.5, 1) and (2, 2) average to (1, 1). With four stored points, u = v = 1 weights only the
    // absent element 8, so the result is (0, 0).
    const Case cases[] = {
        {"identity keeps the point", ProjectionWarpMesh(), 0.3, 0.7, {0.3, 0.7}},
        {"identity clamps u and v", ProjectionWarpMesh(), -0.5, 2.0, {0, 1}},
        {"NaN counts as 1", ProjectionWarpMesh(), kNaN, 0.25, {1, 0.25}},
        {"infinities clamp", ProjectionWarpMesh(), kInfinity, -kInfinity, {1, 0}},
        {"moved centre at the centre", movedCentre(), 0.5, 0.5, {0.6, 0.4}},
        {"moved centre halfway to the left edge", movedCentre(), 0.25, 0.5, {0.3, 0.45}},
        {"u = v = 1 falls in the last cell", farCorner, 1.0, 1.0, {2, 2}},
        {"inside the last cell", farCorner, 0.75, 0.75, {1.0, 1.0}},
        {"missing points read as (0, 0)", decoded(3, 3, {{0, 0}, {0.5, 0}, {1, 0}, {0, 0.5}}), 1.0, 1.0, {0, 0}},
        {"2 x 2 bilinear", decoded(2, 2, {{0, 0}, {1, 0}, {0, 1}, {2, 2}}), 0.5, 0.5, {0.75, 0.75}},
        {"one column passes (u, v) through", decoded(1, 9, warped), 0.25, 0.75, {0.25, 0.75}},
        {"no rows passes the clamped (u, v) through", decoded(3, 0, warped), 1.5, -1.0, {1, 0}},
        {"negative counts pass through", decoded(-3, -3, warped), 0.5, 0.5, {0.5, 0.5}},
        {"17 columns pass through", decoded(17, 3, warped), 0.5, 0.5, {0.5, 0.5}},
        {"2^63 - 1 columns pass through", decoded(kHugeCount, kHugeCount, warped), 1.0, 1.0, {1, 1}},
    };
    // Counts outside 2 to 16, including 1, 0, negatives, 17 and the largest qint64, make
    // interpolatedPoint ignore the points and return u and v clamped to [0, 1].
    for (const Case& c : cases) {
        const QPointF got = c.mesh.interpolatedPoint(c.u, c.v);
        EXPECT_DOUBLE_EQ(got.x(), c.expected.x()) << c.what;
        EXPECT_DOUBLE_EQ(got.y(), c.expected.y()) << c.what;
    }
}

TEST(ProjectionWarpMesh, ControlPointOutsideTheGridOrThePointsIsIgnored)
{
    struct Case {
        const char* what;
        ProjectionWarpMesh mesh;
        qint64 column;
        qint64 row;
    };
    // Out-of-range columns or rows, an element past the stored points, an index too large for 64
    // bits and a grid with no columns must all read as (0, 0).
    const Case cases[] = {
        {"column past the last", ProjectionWarpMesh(), 3, 0},
        {"negative column", ProjectionWarpMesh(), -1, 0},
        {"row past the last", ProjectionWarpMesh(), 0, 3},
        {"negative row", ProjectionWarpMesh(), 0, -1},
        {"element beyond the stored points", decoded(3, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}), 2, 1},
        // Regression: c + r * columns overflowed for a document's counts.
        {"index overflows 64 bits", decoded(kHugeCount / 2, 4, {{0.5, 0.5}}), 1, 3},
        {"on a grid with no columns", decoded(0, 3, {{0.5, 0.5}}), 0, 0},
    };
    for (const Case& c : cases) {
        ProjectionWarpMesh mesh = c.mesh;
        EXPECT_EQ(mesh.controlPoint(c.column, c.row), QPointF(0, 0)) << c.what;
        // The ignored write must leave every field unchanged, including the length of the point
        // list, so the copy still equals the case's mesh.
        mesh.setControlPoint(c.column, c.row, QPointF(7, 7));
        EXPECT_EQ(mesh, c.mesh) << c.what;
    }
}

TEST(ProjectionWarpMesh, SetControlPointWritesElementColumnPlusRowTimesColumns)
{
    // Column 3, row 1 of a 4-column grid is element 3 + 1 * 4 = 7.
    ProjectionWarpMesh mesh(4, 3);
    mesh.setControlPoint(3, 1, QPointF(1.5, -0.25));
    EXPECT_EQ(mesh.controlPoints[3 + 1 * 4], QPointF(1.5, -0.25));
    EXPECT_EQ(mesh.controlPoint(3, 1), QPointF(1.5, -0.25));
}

TEST(ProjectionWarpMesh, ResetControlPointsRestoresTheIdentityOfTheCurrentCounts)
{
    ProjectionWarpMesh mesh(true, 4, 3);
    mesh.setControlPoint(2, 1, QPointF(9, 9));
    // Removing a point shows that the reset rebuilds the whole list at the current counts rather
    // than editing it in place.
    mesh.controlPoints.pop_back();
    mesh.resetControlPoints();
    EXPECT_EQ(mesh, ProjectionWarpMesh(true, 4, 3));

    // A document's count of 10^9 columns would make 10^9 points.
    const ProjectionWarpMesh huge = decoded(1'000'000'000, 2, {{0.5, 0.5}});
    ProjectionWarpMesh reset = huge;
    reset.resetControlPoints();
    // Counts outside 2 to 16 make the reset do nothing, so the single stored point is kept.
    EXPECT_EQ(reset, huge);
}

TEST(ProjectionWarpMesh, ResizeKeepsTheWarp)
{
    ProjectionWarpMesh mesh(true, 3, 3);
    mesh.setControlPoint(1, 1, QPointF(0.6, 0.4));
    mesh.setControlPoint(2, 0, QPointF(1.2, -0.1));
    const ProjectionWarpMesh before = mesh;
    // Each new point is the old mesh sampled at (c / 4, r / 4), so the old 3 x 3 points reappear
    // at the even indices of the 5 x 5 grid.
    mesh.resize(5, 5);
    EXPECT_TRUE(mesh.isEnabled);
    ASSERT_EQ(mesh.columns, 5);
    ASSERT_EQ(mesh.rows, 5);
    ASSERT_EQ(mesh.controlPoints.size(), 25u);
    for (qint64 r = 0; r < 5; ++r) {
        for (qint64 c = 0; c < 5; ++c) {
            const QPointF expected = before.interpolatedPoint(c / 4.0, r / 4.0);
            EXPECT_EQ(mesh.controlPoint(c, r), expected) << c << ", " << r;
            if (c % 2 == 0 && r % 2 == 0) {  // the old grid's points sit on every second point
                EXPECT_EQ(mesh.controlPoint(c, r), before.controlPoint(c / 2, r / 2)) << c << ", " << r;
            }
        }
    }
    // Between the old (0, 0), (0.5, 0), (0, 0.5) and (0.6, 0.4).
    EXPECT_NEAR(mesh.controlPoint(1, 1).x(), 0.275, 1e-12);
    // Point (1, 1) samples u = v = 0.25, the middle of the old first cell, so each coordinate is
    // the mean of the four corners: x = (0 + 0.5 + 0 + 0.6) / 4 = 0.275 and y = (0 + 0 + 0.5 +
    // 0.4) / 4 = 0.225.
    EXPECT_NEAR(mesh.controlPoint(1, 1).y(), 0.225, 1e-12);
}

TEST(ProjectionWarpMesh, ResizeClampsTheCountsAndRepairsUnusableMeshes)
{
    struct Case {
        const char* what;
        ProjectionWarpMesh mesh;
        qint64 columns;
        qint64 rows;
        qint64 expectedColumns;
        qint64 expectedRows;
    };
    // Requested counts clamp to 2 through 16. A mesh whose own counts fall outside that range gets
    // a fresh identity grid instead of being resampled.
    const Case cases[] = {
        {"identity 3 x 3 to 16 x 4", ProjectionWarpMesh(), 16, 4, 16, 4},
        {"0 x 100 clamps to 2 x 16", ProjectionWarpMesh(), 0, 100, 2, 16},
        {"decoded 1 x 1 gets the identity", decoded(1, 1, {{0.3, 0.3}}), 3, 3, 3, 3},
        {"decoded 10^9 x 2 gets the identity", decoded(1'000'000'000, 2, {{0.3, 0.3}}), 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        ProjectionWarpMesh mesh = c.mesh;
        mesh.resize(c.columns, c.rows);
        EXPECT_EQ(mesh.columns, c.expectedColumns) << c.what;
        EXPECT_EQ(mesh.rows, c.expectedRows) << c.what;
        const std::vector<QPointF> identity =
            ProjectionWarpMesh::defaultControlPoints(c.expectedColumns, c.expectedRows);
        // Resampling an identity goes through floating-point interpolation, so points are compared
        // within a tolerance.
        ASSERT_EQ(mesh.controlPoints.size(), identity.size()) << c.what;
        for (size_t i = 0; i < identity.size(); ++i) {
            EXPECT_NEAR(mesh.controlPoints[i].x(), identity[i].x(), 1e-12) << c.what << " point " << i;
            EXPECT_NEAR(mesh.controlPoints[i].y(), identity[i].y(), 1e-12) << c.what << " point " << i;
        }
    }
}

TEST(ProjectionWarpMesh, TriangulateCountsTable)
{
    struct Case {
        qint64 subdivisions;
        size_t vertices;
    };
    // Subdivisions clamp to 2 through 32, and each of the n * n cells yields two triangles of
    // three vertices: 2 gives 4 * 6 = 24, 3 gives 54 and 32 gives 1024 * 6 = 6144.
    const Case cases[] = {{-5, 24}, {1, 24}, {2, 24}, {3, 54}, {32, 6144}, {40, 6144}};
    for (const Case& c : cases)
        EXPECT_EQ(ProjectionWarpMesh().triangulate(c.subdivisions).size(), c.vertices) << c.subdivisions;
}

TEST(ProjectionWarpMesh, TriangulateEmitsTwoTrianglesPerCellInOrder)
{
    const ProjectionWarpMesh mesh = movedCentre();
    // With 2 subdivisions each cell spans 0.5 in texture space and takes six vertices, and cells
    // go row by row, so vertices[6] begins cell row 0, column 1.
    const auto vertices = mesh.triangulate(2);
    ASSERT_EQ(vertices.size(), 24u);
    // Cell row 0, cell column 1: TL, TR, BL, then TR, BR, BL.
    const std::vector<QPointF> texCoords{{0.5, 0}, {1, 0}, {0.5, 0.5}, {1, 0}, {1, 0.5}, {0.5, 0.5}};
    for (size_t k = 0; k < texCoords.size(); ++k)
        EXPECT_EQ(vertices[6 + k].texCoord, texCoords[k]) << k;
    // Every position is the mesh's interpolatedPoint at that vertex's texture coordinate.
    for (const auto& vertex : vertices)
        EXPECT_EQ(vertex.position, mesh.interpolatedPoint(vertex.texCoord.x(), vertex.texCoord.y()));
    EXPECT_EQ(vertices[8].position, QPointF(0.6, 0.4));  // the cell's bottom-left is the moved centre
}

TEST(ProjectionWarpMesh, TriangulateOfAnUnusableMeshIsTheIdentity)
{
    // The largest qint64 as the column count makes the mesh unusable, so 4 * 4 cells give 96
    // vertices whose positions equal their texture coordinates.
    const auto vertices = decoded(kHugeCount, 1, {{0.3, 0.3}}).triangulate(4);
    ASSERT_EQ(vertices.size(), 96u);
    for (const auto& vertex : vertices)
        EXPECT_EQ(vertex.position, vertex.texCoord);
}
