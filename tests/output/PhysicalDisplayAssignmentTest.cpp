/*
 * Checks the output helpers that tie canvas outputs to connected screens.
 * autoAssignPhysicalDisplays reconciles each output's remembered screen number and name against
 * the screen list and reports whether anything changed. displaysForConnectedScreens rebuilds one
 * output per screen, carrying some settings over by list position. selectionAfterRefresh maps a
 * selection onto the rebuilt list. Two local builders make outputs and screens holding only the
 * fields these cases read.
 */
#include "output/PhysicalDisplayAssignment.h"

#include <gtest/gtest.h>

using namespace tv;
using output::ConnectedScreen;

namespace {

// Each output gets a fresh id, so a test can tell a rebuilt output from an old one; a nullopt
// `number` means unbound, and `hardwareModel` is the remembered screen name.
model::CanvasDisplayConfig bound(std::optional<quint32> number, const QString& hardwareModel)
{
    model::CanvasDisplayConfig d;
    d.id = QUuid::createUuid();
    d.boundPhysicalDisplayID = number;
    d.hardwareModel = hardwareModel;
    return d;
}

// The fifth field is passed empty; the refresh test fills it with colour-space text instead.
ConnectedScreen screen(std::optional<quint32> number, const QString& name, QSizeF points = QSizeF(1920, 1080),
                       double ratio = 1.0)
{
    return ConnectedScreen{number, name, points, ratio, std::nullopt};
}

}  // namespace

TEST(PhysicalDisplayAssignment, BindingsKeptByNumberThenFoundAgainByName)
{
    // Screen C has no number, so no output can bind to it, even by name.
    const QList<ConnectedScreen> screens{screen(10, QStringLiteral("Projector A")),
                                         screen(20, QStringLiteral("Projector B")),
                                         screen(std::nullopt, QStringLiteral("Projector C"))};
    QList<model::CanvasDisplayConfig> displays{
        bound(10, QStringLiteral("old name")),       // still connected: takes the current name
        bound(99, QStringLiteral("Projector B")),    // gone, but a free namesake: rebound
        bound(98, QStringLiteral("Projector B")),    // the namesake is now held: unbound
        bound(97, QStringLiteral("Projector C")),    // the namesake has no number: unbound
        bound(std::nullopt, QStringLiteral("Projector A")),  // never bound: left alone
        bound(96, QString()),                        // no remembered name: unbound
    };
    // The first pass changes several outputs, so it returns true.
    EXPECT_TRUE(output::autoAssignPhysicalDisplays(displays, screens));
    EXPECT_EQ(displays[0].boundPhysicalDisplayID, 10u);
    EXPECT_EQ(displays[0].hardwareModel, QStringLiteral("Projector A"));
    // Of the two outputs that remember Projector B, only the earlier one in the list is rebound
    // here.
    EXPECT_EQ(displays[1].boundPhysicalDisplayID, 20u);
    EXPECT_EQ(displays[2].boundPhysicalDisplayID, std::nullopt);
    // An output that loses its binding still keeps its remembered name.
    EXPECT_EQ(displays[2].hardwareModel, QStringLiteral("Projector B"));
    EXPECT_EQ(displays[3].boundPhysicalDisplayID, std::nullopt);
    EXPECT_EQ(displays[4].boundPhysicalDisplayID, std::nullopt);
    EXPECT_EQ(displays[5].boundPhysicalDisplayID, std::nullopt);
    // A second pass over the already reconciled list finds nothing to change and returns false.
    EXPECT_FALSE(output::autoAssignPhysicalDisplays(displays, screens));
}

TEST(PhysicalDisplayAssignment, NoScreensUnbindsEveryBoundOutput)
{
    QList<model::CanvasDisplayConfig> displays{bound(10, QStringLiteral("A"))};
    // With no screens, the one binding cannot hold, so the call unbinds it and reports a change.
    EXPECT_TRUE(output::autoAssignPhysicalDisplays(displays, {}));
    EXPECT_EQ(displays[0].boundPhysicalDisplayID, std::nullopt);
}

TEST(PhysicalDisplayAssignment, RefreshMakesOneOutputPerScreenKeepingPositionalSettings)
{
    QList<model::CanvasDisplayConfig> old{bound(1, QStringLiteral("x")), bound(2, QStringLiteral("y")),
                                          bound(3, QStringLiteral("z"))};
    old[0].keystoneTLX = 0.1;
    old[0].sliceOriginX = 0.25;
    old[0].blendOverlapLeft = 40;
    old[0].blendOverlapTop = 30;
    old[0].screenFitMode = QStringLiteral("fill");
    old[1].blendOverlapRight = 120;
    old[1].name = QStringLiteral("Stage");
    const QList<ConnectedScreen> screens{
        ConnectedScreen{5, QStringLiteral("Retina"), QSizeF(1440, 900), 2.0, QStringLiteral("Color LCD")},
        ConnectedScreen{6, QStringLiteral("screen"), QSizeF(1280, 720), 1.0, QString()}};
    // Three old outputs and two screens: new entry i takes old entry i's keystone, slice origin
    // and left or right blend, while top blend, slice width and fit mode are reset.
    const std::optional<QList<model::CanvasDisplayConfig>> fresh = output::displaysForConnectedScreens(old, screens);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->size(), 2);
    const model::CanvasDisplayConfig& first = (*fresh)[0];
    EXPECT_EQ(first.name, QStringLiteral("Output 1"));
    EXPECT_EQ(first.roleLabel, QStringLiteral("OUT 1"));
    EXPECT_EQ(first.hardwareModel, QStringLiteral("Retina"));
    // The resolution is points times ratio: 1440 x 900 at 2.0 gives 2880 x 1800.
    EXPECT_EQ(first.resolution, QStringLiteral("2880 x 1800"));
    EXPECT_EQ(first.colorSpace, QStringLiteral("Color LCD"));
    // Rebuilt outputs come back unbound and with new ids.
    EXPECT_EQ(first.boundPhysicalDisplayID, std::nullopt);
    EXPECT_NE(first.id, old[0].id);
    EXPECT_EQ(first.keystoneTLX, 0.1);
    // keystoneBRY was never set on the old output and reads 1.0 here.
    EXPECT_EQ(first.keystoneBRY, 1.0);
    EXPECT_EQ(first.sliceOriginX, 0.25);
    EXPECT_EQ(first.sliceWidth, std::nullopt);
    EXPECT_EQ(first.blendOverlapLeft, 40);
    EXPECT_EQ(first.blendOverlapTop, std::nullopt);
    EXPECT_EQ(first.screenFitMode, std::nullopt);
    const model::CanvasDisplayConfig& second = (*fresh)[1];
    EXPECT_EQ(second.name, QStringLiteral("Output 2"));
    // The screen with empty colour text yields Display P3.
    EXPECT_EQ(second.colorSpace, QStringLiteral("Display P3"));
    EXPECT_EQ(second.blendOverlapRight, 120);
    EXPECT_EQ(second.keystoneTRX, 1.0);

    // With no screens the result is nullopt, not an empty list.
    EXPECT_EQ(output::displaysForConnectedScreens(old, {}), std::nullopt);
}

TEST(PhysicalDisplayAssignment, SelectionAfterRefresh)
{
    // With a second argument of 2, first arguments 3 and 2 both give 1, while 1 and -1 give
    // nullopt.
    EXPECT_EQ(output::selectionAfterRefresh(3, 2), 1);
    EXPECT_EQ(output::selectionAfterRefresh(2, 2), 1);
    EXPECT_EQ(output::selectionAfterRefresh(1, 2), std::nullopt);
    EXPECT_EQ(output::selectionAfterRefresh(-1, 2), std::nullopt);
}
