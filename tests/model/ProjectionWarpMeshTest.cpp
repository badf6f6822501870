#include "model/ProjectionWarpMesh.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

namespace {

QJsonValue parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(ProjectionWarpMesh, DefaultIsAnOffThreeByThreeIdentityGrid)
{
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
    const ProjectionWarpMesh narrow(1, 40);
    EXPECT_EQ(narrow.columns, 2);
    EXPECT_EQ(narrow.rows, 16);
    EXPECT_EQ(narrow.controlPoints.size(), 32u);
    EXPECT_EQ(narrow.controlPoints.back(), QPointF(1, 1));
    EXPECT_EQ(narrow.controlPoints[2], QPointF(0, 1.0 / 15.0));

    const ProjectionWarpMesh enabled(true, 4, 2);
    EXPECT_TRUE(enabled.isEnabled);
    EXPECT_EQ(enabled.controlPoints[1], QPointF(1.0 / 3.0, 0));
}

TEST(ProjectionWarpMesh, JsonWritesPointsAsPairsAndRoundTrips)
{
    ProjectionWarpMesh mesh(true, 2, 2);
    mesh.controlPoints[3] = QPointF(1.25, -0.125);
    auto encoded = mesh.toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"columns":2,"controlPoints":[[0,0],[1,0],[0,1],[1.25,-0.125]],"isEnabled":true,"rows":2})"));
    auto decoded = ProjectionWarpMesh::fromJson(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, mesh);
    ProjectionWarpMesh moved = mesh;
    moved.controlPoints[0].setX(0.001);
    EXPECT_NE(moved, mesh);
}

TEST(ProjectionWarpMesh, DecodingTakesCountsAndPointsAsStored)
{
    auto r = ProjectionWarpMesh::fromJson(
        parse(R"({"isEnabled":false,"columns":40,"rows":3,"controlPoints":[[0,0],[1,0],[0,1],[1,1]]})"));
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
        auto r = ProjectionWarpMesh::fromJson(parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.json;
    }
}

TEST(ProjectionWarpMesh, NonFinitePointFailsEncodingWithItsPath)
{
    ProjectionWarpMesh mesh;
    mesh.controlPoints[4].setY(std::numeric_limits<double>::infinity());
    auto r = mesh.toJson();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("controlPoints[4][1]: cannot encode a non-finite number"));
}
