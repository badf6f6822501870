/*
 * Table tests for the free functions that size a canvas and its outputs: tile and output pixel
 * sizes from presets, resolution text and custom values, with a floor and a 32768 cap; the canvas
 * size of a video wall or a matrix of outputs; the grid clamp of 1 to 16; default names by
 * position; and how a removal picks the next selection and rebinds destinations to the outputs
 * left.
 */
#include "model/CanvasDisplayConfig.h"
#include "output/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tv;
using model::CanvasDistributionMode;
using model::CanvasResolutionPreset;
using model::ResolutionSize;

namespace {

// Builds a display differing from a default one only in resolution text and optional custom width
// and height.
model::CanvasDisplayConfig sized(const QString& resolution, std::optional<qint64> customWidth = std::nullopt,
                                 std::optional<qint64> customHeight = std::nullopt)
{
    model::CanvasDisplayConfig d;
    d.resolution = resolution;
    d.customWidth = customWidth;
    d.customHeight = customHeight;
    return d;
}

// Builds a display with only its name and role label set, for the naming test.
model::CanvasDisplayConfig named(const QString& name, const QString& label)
{
    model::CanvasDisplayConfig d;
    d.name = name;
    d.roleLabel = label;
    return d;
}

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

}  // namespace

TEST(CanvasGeometry, TileSizeTable)
{
    struct Case {
        CanvasResolutionPreset preset;
        qint64 customWidth;
        qint64 customHeight;
        ResolutionSize expected;
    };
    // A preset gives its fixed size whatever the custom values; for custom, 1281 comes back 1280,
    // 319 and -5 become 320 wide, and 100, 241 and -5 all become 240 high.
    const Case cases[] = {
        {CanvasResolutionPreset::r1920x1080, 5, 5, {1920, 1080}},
        {CanvasResolutionPreset::r1080x1920, 5, 5, {1080, 1920}},
        {CanvasResolutionPreset::custom, 1281, 100, {1280, 240}},
        {CanvasResolutionPreset::custom, 319, 241, {320, 240}},
        {CanvasResolutionPreset::custom, -5, -5, {320, 240}},
        // Unbounded custom sizes are held to the largest canvas side.
        {CanvasResolutionPreset::custom, kMax, 40001, {32768, 32768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::tileSize(c.preset, c.customWidth, c.customHeight), c.expected)
            << c.customWidth << " x " << c.customHeight;
}

TEST(CanvasGeometry, OutputPixelSizeTable)
{
    struct Case {
        model::CanvasDisplayConfig display;
        ResolutionSize expected;
    };
    // Only the exact word Custom uses the custom values; lower-case custom, unreadable text or
    // Custom with no values give 1920 x 1080. Unlike tileSize, 1281 x 1001 is kept, while 100 x
    // 100 rises to 320 x 240.
    const Case cases[] = {
        {sized(QStringLiteral("1280 x 720")), {1280, 720}},
        {sized(QStringLiteral("Custom")), {1920, 1080}},
        {sized(QStringLiteral("Custom"), 100, 100), {320, 240}},
        {sized(QStringLiteral("Custom"), 1281, 1001), {1281, 1001}},
        {sized(QStringLiteral("custom"), 1281, 1001), {1920, 1080}},
        {sized(QStringLiteral("junk"), 640, 480), {1920, 1080}},
        {sized(QStringLiteral("9223372036854775807x9223372036854775807")), {32768, 32768}},
        {sized(QStringLiteral("Custom"), kMax, kMax), {32768, 32768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::outputPixelSize(c.display), c.expected) << c.display.resolution.toStdString();
}

TEST(CanvasGeometry, EffectiveCanvasSizeTable)
{
    const ResolutionSize tile{1920, 1080};
    const auto wall = CanvasDistributionMode::videoWall;
    const auto matrix = CanvasDistributionMode::independentMatrix;
    struct Case {
        const char* what;
        QList<model::CanvasDisplayConfig> displays;
        CanvasDistributionMode mode;
        qint64 columns;
        qint64 rows;
        ResolutionSize expected;
    };
    // Two rows: widths 1920, 1920 and 1280 average 5120 / 3, truncated to 1706, which times 3
    // columns is 5118. The matrix takes the largest width and height, 3840 and 2000. On the huge
    // grid both sides read 16, so each is 32768 times 16.
    const QList<Case> cases{
        {"no outputs: the tile", {}, wall, 4, 4, {1920, 1080}},
        {"one row of two 720p: the sum, height at least 1080",
         {sized(QStringLiteral("1280x720")), sized(QStringLiteral("1280x720"))},
         wall, 2, 1, {2560, 1080}},
        {"two rows: average width times columns",
         {sized(QStringLiteral("1920x1080")), sized(QStringLiteral("1920x1080")), sized(QStringLiteral("1280x720"))},
         wall, 3, 2, {5118, 2160}},
        {"one small output: at least 1920 x 1080", {sized(QStringLiteral("800x600"))}, wall, 1, 1, {1920, 1080}},
        {"matrix: the largest", {sized(QStringLiteral("3840x1000")), sized(QStringLiteral("1000x2000"))},
         matrix, 5, 5, {3840, 2000}},
        {"matrix: at least 1920 x 1080", {sized(QStringLiteral("640x480"))}, matrix, 1, 1, {1920, 1080}},
        // The grid is read clamped, and sizes capped, so nothing overflows.
        {"capped sizes on a huge grid",
         {sized(QStringLiteral("9223372036854775807x9223372036854775807"))},
         wall, kMax, kMax, {32768 * 16, 32768 * 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::effectiveCanvasSize(c.displays, c.mode, c.columns, c.rows, tile), c.expected) << c.what;
}

TEST(CanvasGeometry, GridSideAndResolutionText)
{
    // Zero and negative sides read as 1.
    EXPECT_EQ(output::clampGridSide(40), 16);
    EXPECT_EQ(output::clampGridSide(0), 1);
    EXPECT_EQ(output::clampGridSide(-7), 1);
    EXPECT_EQ(output::clampGridSide(7), 7);
    EXPECT_EQ(output::resolutionText(1920, 1080), QStringLiteral("1920 x 1080"));
}

TEST(CanvasGeometry, DefaultOutputNamesFollowPosition)
{
    QList<model::CanvasDisplayConfig> displays{
        named(QStringLiteral("Output 7 left"), QStringLiteral("PRIMARY STAGE")),
        named(QStringLiteral("Primary Display"), QStringLiteral("OUT 7")),
        named(QStringLiteral("Projector"), QStringLiteral("STAGE DISPLAY B")),
        named(QStringLiteral("output 4"), QStringLiteral("STAGE LEFT")),
        named(QStringLiteral("Output 5"), QStringLiteral("FOH")),
        named(QStringLiteral("Output"), QStringLiteral("Output 2")),
        named(QStringLiteral(""), QStringLiteral("OUT")),
    };
    // Returns whether anything changed. Some names and labels take their position counted from 1
    // and others stay, as the lists give: Output 7 left becomes Output 1 and PRIMARY STAGE OUT 1,
    // while Projector, FOH and the empty name stay.
    EXPECT_TRUE(output::assignDefaultOutputNames(displays));
    const QStringList names{QStringLiteral("Output 1"), QStringLiteral("Output 2"), QStringLiteral("Projector"),
                            QStringLiteral("output 4"), QStringLiteral("Output 5"), QStringLiteral("Output"),
                            QStringLiteral("")};
    const QStringList labels{QStringLiteral("OUT 1"), QStringLiteral("OUT 2"), QStringLiteral("OUT 3"),
                             QStringLiteral("OUT 4"), QStringLiteral("FOH"), QStringLiteral("OUT 6"),
                             QStringLiteral("OUT")};
    for (qsizetype i = 0; i < displays.size(); ++i) {
        EXPECT_EQ(displays[i].name, names[i]) << i;
        EXPECT_EQ(displays[i].roleLabel, labels[i]) << i;
    }
    // A second pass over the renamed list finds nothing to change.
    EXPECT_FALSE(output::assignDefaultOutputNames(displays));
}

TEST(CanvasGeometry, DisplayRemovalTable)
{
    struct Case {
        qint64 selected;
        qsizetype count;
        std::optional<output::DisplayRemoval> expected;
    };
    // An empty list gives nullopt. The first member follows the selection held within 0 to count
    // minus 1, so 9 of 3 plans like 2 of 3; the second is 0 after removing index 0 and 1 after
    // removing index 1 or 2.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {2, 3, output::DisplayRemoval{2, 1}},
        {0, 3, output::DisplayRemoval{0, 0}},
        {1, 3, output::DisplayRemoval{1, 1}},
        {9, 3, output::DisplayRemoval{2, 1}},
        {0, 1, output::DisplayRemoval{0, 0}},
        // A project may store a negative selection: it counts as the first.
        {-4, 3, output::DisplayRemoval{0, 0}},
        {std::numeric_limits<qint64>::min(), 2, output::DisplayRemoval{0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::planDisplayRemoval(c.selected, c.count), c.expected) << c.selected << " of " << c.count;
}

// Regression: removing an output left destinations bound by position, so
// NDI, Syphon or SDI silently switched to whatever output slid into place.
TEST(CanvasGeometry, BindingsFollowTheirOutputAcrossARemoval)
{
    struct Case {
        std::optional<qint64> binding;
        qsizetype removed;
        std::optional<qint64> expected;
    };
    // A binding to the removed output is dropped, one above it moves down by one, one below it, -1
    // included, stays, and no binding stays none.
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt}, {1, 1, std::nullopt}, {2, 1, 1},  {0, 1, 0},
        {5, 0, 4},                       {-1, 0, -1},          {7, 9, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::bindingAfterRemoval(c.binding, c.removed), c.expected)
            << (c.binding ? *c.binding : -99) << " after removing " << c.removed;
}
