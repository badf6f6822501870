// The patch bay's pure rules: output colours, the number box's reading of
// text, the keystone transform and drag commit, the checkerboard cells,
// the blend bands, the outline filled in squares, the preview's aspect
// ratio, the format reading, the custom sides and the theme colours.

#include "model/CanvasDisplayConfig.h"
#include "platform/DisplayModeSwitcher.h"
#include "ui/common/InlineNumericField.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/patchbay/KeystoneGeometry.h"
#include "ui/patchbay/OutlineRingFill.h"
#include "ui/patchbay/OutputDestination.h"
#include "ui/patchbay/OutputPatcher.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/PatchBayLook.h"
#include "ui/patchbay/WarpedCheckerboard.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tv::ui {
namespace {

TEST(OutputIdentificationColors, FollowThePaletteThenGeneratedHues)
{
    struct Case {
        qint64 index;
        double hue;  // -1: a palette colour given by rgb
        double value;
        QColor rgb;
    };
    // Indices 0 and 7 give palette colours, and -1 gets index 0's colour. From 8 on, hue steps by
    // 0.125 per index, so 8 gives 0.0625 and 15 gives 0.0625 + 7 × 0.125 = 0.9375. Saturation
    // stays 0.78, and value is 0.95 for 8 to 15, 0.62 for 16, and 0.95 again at 24.
    const Case cases[] = {
        {0, -1, 0, QColor::fromRgbF(0, 0.64F, 1)},    {7, -1, 0, QColor::fromRgbF(0.2F, 0.9F, 0.9F)},
        {-1, -1, 0, QColor::fromRgbF(0, 0.64F, 1)},   {8, 0.0625, 0.95, {}},
        {15, 0.9375, 0.95, {}},                        {16, 0.0625, 0.62, {}},
        {24, 0.0625, 0.95, {}},
    };
    for (const Case& c : cases) {
        const QColor color = outputIdentificationColor(c.index);
        if (c.hue < 0) {
            EXPECT_EQ(color, c.rgb) << c.index;
            continue;
        }
        EXPECT_NEAR(color.hsvHueF(), c.hue, 1e-3) << c.index;
        EXPECT_NEAR(color.hsvSaturationF(), 0.78, 1e-3) << c.index;
        EXPECT_NEAR(color.valueF(), c.value, 1e-3) << c.index;
    }
    // The same index yields the same colour each time.
    EXPECT_EQ(outputIdentificationColor(9), outputIdentificationColor(9));
}

TEST(InlineNumberText, ReadsStrtodSyntaxButNeverNotANumber)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Accepted: exponents, hex floats (0x1p-2 is 1 × 2^-2 = 0.25), infinity in either spelling and
    // case, a sign and a bare leading dot. Refused: NaN in any spelling, empty text, any
    // surrounding space, a comma decimal and any text left after the number.
    const Case cases[] = {
        {"1e-1", 0.1},    {"0x1p-2", 0.25}, {"inf", inf},        {"-inf", -inf},     {"+2.5", 2.5},
        {"-3", -3.0},     {".5", 0.5},      {"INFINITY", inf},   {"nan", {}},        {"NaN", {}},
        {"-nan", {}},     {"", {}},         {" 1", {}},          {"1 ", {}},         {"1,5", {}},
        {"abc", {}},      {"--1", {}},      {"0x", {}},          {"1.2.3", {}},
    };
    for (const Case& c : cases) {
        const std::optional<double> number = parseInlineNumber(QString::fromLatin1(c.text));
        ASSERT_EQ(number.has_value(), c.number.has_value()) << c.text;
        if (number) {
            EXPECT_DOUBLE_EQ(*number, *c.number) << c.text;
        }
    }
    // Formatting rounds to the given places, 12.6 to 13, and keeps the sign when a negative value
    // rounds to zero, -0.4 to -0.
    EXPECT_EQ(formatInlineNumber(0.5, 2), "0.50");
    EXPECT_EQ(formatInlineNumber(12.6, 0), "13");
    EXPECT_EQ(formatInlineNumber(-0.4, 0), "-0");
}

TEST(KeystoneTransform, MapsTheTileOntoTheStoredCorners)
{
    const QSizeF tile(800, 450);
    // Corners are given top-left, top-right, bottom-left, bottom-right as fractions of the tile,
    // so the unit square maps to the identity.
    EXPECT_TRUE(keystoneTransform({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}, tile).isIdentity());
    // A parallelogram: affine, no projective terms.
    const KeystoneQuadPoints shear{QPointF(0.1, 0), QPointF(1.1, 0), QPointF(0, 1), QPointF(1, 1)};
    // Moving both top corners 0.1 right keeps opposite sides parallel, so the map stays affine and
    // the tile's top-left lands at 0.1 × 800 = 80.
    const QTransform affine = keystoneTransform(shear, tile);
    EXPECT_TRUE(affine.isAffine());
    EXPECT_EQ(affine.map(QPointF(0, 0)), QPointF(80, 0));
    // Collinear top-right, bottom-left and bottom-right: D = 0, untransformed.
    EXPECT_TRUE(
        keystoneTransform({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(0.5, 0.5)}, tile).isIdentity());
    EXPECT_TRUE(keystoneTransform(shear, QSizeF(0, 450)).isIdentity()) << "a tile with no area";
    const KeystoneQuadPoints quad{QPointF(0.25, 0.25), QPointF(0.9, 0.05), QPointF(0.1, 0.95), QPointF(1, 1)};
    const QTransform warp = keystoneTransform(quad, tile);
    const QPointF tileCorners[] = {{0, 0}, {800, 0}, {0, 450}, {800, 450}};
    // Each tile corner lands on its stored fraction times the tile size; for example, top-right
    // (800, 0) goes to (0.9 × 800, 0.05 × 450) = (720, 22.5).
    for (size_t i = 0; i < 4; ++i) {
        const QPointF mapped = warp.map(tileCorners[i]);
        EXPECT_NEAR(mapped.x(), quad[i].x() * 800, 1e-6) << i;
        EXPECT_NEAR(mapped.y(), quad[i].y() * 450, 1e-6) << i;
    }
}

TEST(KeystoneDragCommit, ScalesSnapsAndClamps)
{
    struct Case {
        QPointF stored;
        QPointF translation;
        bool snap;
        QPointF expected;
    };
    // Pixels become fractions of the tile, 80 / 800 = 0.1. Snapping rounds to steps of 0.05: 0.026
    // goes up to 0.05, 0.024 down to 0, and the half step -0.025 away from zero to -0.05. Results
    // clamp to -0.5 to 1.5, so 1 + 5000 / 800 ends at 1.5 and 1 - 5000 / 450 at -0.5, with or
    // without snapping.
    const Case cases[] = {
        {{0, 0}, {80, 0}, false, {0.1, 0}},
        {{0, 0}, {0.026 * 800, 0}, true, {0.05, 0}},
        {{0, 0}, {0.024 * 800, 0}, true, {0, 0}},
        {{0, 0}, {-0.025 * 800, 0}, true, {-0.05, 0}},
        {{1, 1}, {5000, -5000}, false, {1.5, -0.5}},
        {{1, 1}, {5000, -5000}, true, {1.5, -0.5}},
    };
    for (const Case& c : cases) {
        KeystoneDrag drag;
        drag.tile = QSizeF(800, 450);
        drag.snapToGrid = c.snap;
        const std::optional<QPointF> p = keystoneDragCommit(c.stored, c.translation, drag);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x(), c.expected.x(), 1e-9) << c.translation.x();
        EXPECT_NEAR(p->y(), c.expected.y(), 1e-9) << c.translation.y();
    }
    KeystoneDrag flat;
    flat.tile = QSizeF(800, 0);
    EXPECT_FALSE(keystoneDragCommit({0, 0}, {80, 0}, flat)) << "a tile with no area commits nothing";
}

TEST(CheckerboardCells, CountsRowsAndRaisesTinyCells)
{
    // Cell side is width over cells across, 400 / 10 = 40, and rows cover the height rounded up,
    // 225 / 40 = 5.625 becomes 6.
    const CheckerboardCells wide = checkerboardCells({400, 225}, 10);
    EXPECT_EQ(wide.side, 40);
    EXPECT_EQ(wide.rows, 6);
    // 5 / 10 = 0.5 is raised to a one-pixel cell, and a board with no height still gets one row.
    EXPECT_EQ(checkerboardCells({5, 20}, 10).side, 1);
    EXPECT_EQ(checkerboardCells({400, 0}, 10).rows, 1);
}

TEST(WarpedCheckerboard, MatchesThePaintersNearestSamplingUpToCellEdges)
{
    // Against the painter drawing the board through the same map on black:
    // a pixel may differ only where its centre sits on a cell edge, so the
    // colour drawn must be one the painter drew beside it.
    struct Case {
        const char* name;
        QSize board;
        KeystoneQuadPoints corners;
        QPointF offset;
        double ratio;
    };
    const Case cases[] = {
        {"unwarped, placed off the origin", {300, 169}, {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)},
         {17, 9}, 1},
        {"a keystone", {300, 169}, {QPointF(0.1, 0.05), QPointF(0.95, 0), QPointF(0, 1), QPointF(1, 0.9)}, {10, 12}, 1},
        {"a steep perspective", {320, 180}, {QPointF(0.4, 0.3), QPointF(0.6, 0.3), QPointF(-0.3, 1), QPointF(1.3, 1)},
         {40, 20}, 1},
        {"corners past the layer's edges", {300, 169}, {QPointF(-0.5, -0.4), QPointF(1.5, 0), QPointF(0, 1.5),
                                                        QPointF(1.2, 1.1)}, {0, 0}, 1},
        {"a layer at twice the pixels", {200, 113}, {QPointF(0.2, 0), QPointF(1, 0.1), QPointF(0, 1), QPointF(0.8, 0.9)},
         {6, 5}, 2},
    };
    for (const Case& c : cases) {
        const QImage board = renderCheckerboard(c.board, OutputCanvasPreview::kCellsAcross);
        // QTransform products apply left to right: warp the board to its corners, move it by the
        // offset, then scale by the layer's pixel ratio.
        const QTransform map = keystoneTransform(c.corners, QSizeF(c.board)) *
                               QTransform::fromTranslate(c.offset.x(), c.offset.y()) *
                               QTransform::fromScale(c.ratio, c.ratio);
        // The layer is the board plus a 40 × 30 margin, times the ratio, so offset and spilling
        // boards have room.
        const QSize layer = (QSizeF(c.board + QSize(40, 30)) * c.ratio).toSize();
        QImage drawn(layer, QImage::Format_RGB32);
        // The painter's image never holds red, so any differing pixel our function left unwritten
        // can never be explained.
        drawn.fill(Qt::red);
        ASSERT_TRUE(drawWarpedCheckerboard(drawn, board, map)) << c.name;
        QImage painted(layer, QImage::Format_RGB32);
        painted.fill(Qt::black);
        {
            QPainter painter(&painted);
            painter.setTransform(map);
            painter.drawImage(QPointF(0, 0), board);
        }
        int differing = 0;
        int unexplained = 0;
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                const QRgb ours = drawn.pixel(x, y);
                if (ours == painted.pixel(x, y))
                    continue;
                ++differing;
                bool beside = false;
                // A differing pixel is explained when the painter's image has our colour at that
                // pixel or any of its eight neighbours.
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint p(x + dx, y + dy);
                        beside = beside || (painted.rect().contains(p) && painted.pixel(p) == ours);
                    }
                }
                unexplained += beside ? 0 : 1;
            }
        }
        EXPECT_EQ(unexplained, 0) << c.name;
        // Differing pixels must stay under 1 in 50 of the layer.
        EXPECT_LT(differing, layer.width() * layer.height() / 50) << c.name;
    }
}

TEST(WarpedCheckerboard, LeavesABoardReachingBehindTheHorizonToThePainter)
{
    const QImage board = renderCheckerboard({200, 100}, OutputCanvasPreview::kCellsAcross);
    QImage layer(240, 140, QImage::Format_RGB32);
    layer.fill(Qt::red);
    // Arguments run m11, m12, m13, m21, m22, m23, m31, m32, m33, so the weight is 0.01x - 0.5.
    // That is -0.5 at x = 0 and 1.5 at x = 200, crossing zero at x = 50 inside the board.
    QTransform folded(1, 0, 0.01, 0, 1, 0, 0, 0, -0.5);  // the weight falls below zero across the board
    EXPECT_FALSE(drawWarpedCheckerboard(layer, board, folded));
    // An all-zero linear part makes the map singular.
    EXPECT_FALSE(drawWarpedCheckerboard(layer, board, QTransform(0, 0, 0, 0, 0, 0, 0, 0, 1))) << "not invertible";
    // Both refusals write nothing, leaving every pixel red for the painter to draw instead.
    EXPECT_EQ(layer.pixel(10, 10), QColor(Qt::red).rgb()) << "nothing drawn";
}

// The outline filled square by square must be the ring filled whole: no
// square left out, no seam where two squares meet.
TEST(OutlineRingFill, FillsWhatTheWholeRingFills)
{
    struct Case {
        const char* name;
        QSizeF tile;
        KeystoneQuadPoints corners;
        QPointF placed;
        double ratio;
    };
    const Case cases[] = {
        {"unwarped", {1007, 566}, {QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)}, {20, 12}, 1},
        {"a keystone off whole points", {1007, 566}, {QPointF(0.1, 0.05), QPointF(0.95, 0), QPointF(0, 1),
                                                      QPointF(1, 0.9)}, {20.3, 12.7}, 1},
        {"a steep perspective", {640, 360}, {QPointF(0.4, 0.3), QPointF(0.6, 0.3), QPointF(-0.3, 1), QPointF(1.3, 1)},
         {300, 40}, 1},
        {"twice the pixels", {500, 281}, {QPointF(0.2, 0), QPointF(1, 0.1), QPointF(0, 1), QPointF(0.8, 0.9)},
         {10, 6}, 2},
        {"one and a half the pixels", {500, 281}, {QPointF(0, 0.1), QPointF(0.9, 0), QPointF(0.05, 1),
                                                   QPointF(1, 1)}, {10, 6}, 1.5},
    };
    constexpr double half = 1;  // the preview's 2-point outline
    const QColor colour(0, 163, 255);
    for (const Case& c : cases) {
        const double w = c.tile.width();
        const double h = c.tile.height();
        const QTransform map = keystoneTransform(c.corners, c.tile) * QTransform::fromTranslate(c.placed.x(), c.placed.y());
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        // The outer outline sits half a unit outside each tile edge with its corners cut by the
        // same amount, and the inner rectangle sits half a unit inside. Odd-even filling leaves a
        // band two units wide centred on the edge, warped by the same map.
        ring.addPolygon(map.map(QPolygonF{QPointF(0, -half), QPointF(w, -half), QPointF(w + half, 0),
                                          QPointF(w + half, h), QPointF(w, h + half), QPointF(0, h + half),
                                          QPointF(-half, h), QPointF(-half, 0)}));
        ring.closeSubpath();
        ring.addPolygon(map.map(QPolygonF{QPointF(half, half), QPointF(w - half, half), QPointF(w - half, h - half),
                                          QPointF(half, h - half)}));
        ring.closeSubpath();
        // The layer covers the ring's bounds plus 20, times the ratio, and the image's device
        // pixel ratio lets painting stay in the ring's own units.
        const QSize layer = (QSizeF(ring.boundingRect().right() + 20, ring.boundingRect().bottom() + 20) * c.ratio)
                                .toSize();
        // Each fill starts from a black antialiased image of the same size, so the two results
        // differ only in how the ring was filled.
        const auto draw = [&](auto fill) {
            QImage image(layer, QImage::Format_RGB32);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            fill(painter);
            return image;
        };
        const QImage whole = draw([&](QPainter& painter) { painter.fillPath(ring, colour); });
        const QImage pieces = draw([&](QPainter& painter) { fillOutlineRing(painter, ring, colour); });
        int worst = 0;
        int covered = 0;
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = pieces.pixel(x, y);
                // worst is the largest single-channel difference over all pixels.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                covered += qBlue(a) > 0 ? 1 : 0;
            }
        }
        EXPECT_LE(worst, 8) << c.name;  // the coverage rounded apart, never a seam or a missing square
        // Blue above zero marks a painted pixel. The count must pass the tile perimeter in pixels,
        // for example 2 × (1007 + 566) = 3146 in the unwarped case.
        EXPECT_GT(covered, int(2 * (w + h) * c.ratio)) << c.name << ": the ring was drawn";
    }
}

TEST(BlendBands, AreFractionsOfTheOutputAndNeverDivideByZero)
{
    model::CanvasDisplayConfig output;
    output.resolution = QStringLiteral("3840x2160");
    output.blendOverlapLeft = 384;
    output.blendOverlapTop = 0;
    // Overlap 384 of a 3840-wide output is 0.1, and 0.1 of the 800-wide preview is 80. A zero top
    // overlap adds no band, hence one band.
    const QList<QRectF> bands = blendBands(output, {800, 450});
    ASSERT_EQ(bands.size(), 1);
    EXPECT_DOUBLE_EQ(bands[0].width(), 80);
    output.customWidth = 0;  // stored elsewhere; divided by 1, not by 0
    for (const QRectF& band : blendBands(output, {800, 450}))
        EXPECT_TRUE(std::isfinite(band.width()));
}

TEST(PreviewAspectRatio, ReadsTheCustomSizeTheResolutionOrTheCanvas)
{
    model::CanvasDisplayConfig custom;
    custom.customWidth = 1280;
    custom.resolution = QStringLiteral("1920x1080");
    model::CanvasDisplayConfig unreadable;
    unreadable.resolution = QStringLiteral("wide");
    // A custom width replaces the resolution's width while the height still comes from the
    // resolution, giving 1280 / 1080. An unreadable resolution falls back to 1920 x 1080 rather
    // than the canvas passed.
    EXPECT_DOUBLE_EQ(previewAspectRatio(&custom, 1, 1), 1280.0 / 1080.0);
    EXPECT_DOUBLE_EQ(previewAspectRatio(&unreadable, 1, 1), 1920.0 / 1080.0);
    // With no output the canvas gives the ratio, and a zero canvas gives 1.
    EXPECT_DOUBLE_EQ(previewAspectRatio(nullptr, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(previewAspectRatio(nullptr, 3840, 1080), 3840.0 / 1080.0);
}

TEST(FormatReading, NamesAPresetOnlyForAnUncustomisedKnownSize)
{
    model::CanvasDisplayConfig output;
    output.resolution = QStringLiteral("1920 x 1080");
    // A resolution matching a preset names it. A size with no preset, any stored custom side, or
    // no output at all reads as custom.
    EXPECT_EQ(currentFormatLabel(&output), "1920 x 1080 (1080p Full HD)");
    output.resolution = QStringLiteral("1000 x 1000");
    EXPECT_EQ(currentFormatLabel(&output), kCustomFormat);
    output.resolution = QStringLiteral("1280 x 720");
    output.customHeight = 720;
    EXPECT_EQ(currentFormatLabel(&output), kCustomFormat);
    EXPECT_EQ(currentFormatLabel(nullptr), kCustomFormat);
    // With no custom width, the width is read from the resolution text.
    EXPECT_EQ(customWidthReading(&output), 1280);
}

TEST(CustomSides, AcceptWholeNumbersFromOneToTheLargestPicture)
{
    struct Case {
        const char* text;
        std::optional<qint64> side;
    };
    // Only whole numbers from 1 to 32768 pass, the same bounds the patcher's custom setters keep.
    // Zero, negatives, 40000, text, NaN, decimals and empty text give nullopt.
    const Case cases[] = {{"1280", 1280}, {"1", 1},    {"32768", 32768}, {"0", {}},   {"-5", {}},
                          {"40000", {}},  {"abc", {}}, {"nan", {}},      {"12.5", {}}, {"", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(parseCustomSide(QString::fromLatin1(c.text)), c.side) << c.text;
}

TEST(DisplayModeChoice, TakesTheFastestModeOfTheSizeAndTheFirstOnATie)
{
    const QList<platform::DisplayMode> modes{
        {1920, 1080, 50}, {1920, 1080, 60}, {1280, 720, 60}, {1920, 1080, 60.0}, {3840, 2160, 30}};
    const auto best = platform::bestDisplayMode(modes, 1920, 1080);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->refreshRate, 60);
    // No listed mode is 2560 x 1440, so there is no choice.
    EXPECT_FALSE(platform::bestDisplayMode(modes, 2560, 1440));
    const auto unavailable = platform::DisplayModeSwitcher::unavailable(QStringLiteral("no modes here"));
    // A switcher made unavailable lists no modes, so the switch ends as noModes, and it reports
    // the reason it was made with.
    EXPECT_EQ(platform::switchDisplayMode(*unavailable, 1920, 1080, 7), platform::DisplayModeSwitchOutcome::noModes);
    EXPECT_EQ(unavailable->unavailableReason(), QStringLiteral("no modes here"));
}

TEST(PatchBayColours, FollowTheThemeAndTheBrightnessThreshold)
{
    struct Case {
        model::AppTheme theme;
        double brightness;
        QColor text;
        QColor border;
    };
    // The dark theme below a brightness of 0.45 gives white text and a translucent grey border. At
    // 0.45 and above it takes the light look: near-black text and a black border at 0.2 alpha. The
    // light theme takes the light look at any brightness.
    const Case cases[] = {
        {model::AppTheme::darkMode, 0.44, Qt::white, QColor::fromRgbF(0.5F, 0.5F, 0.5F, 0.3F)},
        {model::AppTheme::darkMode, 0.45, QColor::fromRgbF(0.08F, 0.08F, 0.08F), QColor::fromRgbF(0, 0, 0, 0.2F)},
        {model::AppTheme::lightMode, 0.2, Qt::black, QColor::fromRgbF(0.75F, 0.75F, 0.75F)},
    };
    for (const Case& c : cases) {
        const PatchBayColors colors = patchBayColors(c.theme, c.brightness);
        EXPECT_EQ(colors.primaryText.rgb(), c.text.rgb()) << c.brightness;
        EXPECT_NEAR(colors.border.alphaF(), c.border.alphaF(), 0.01) << c.brightness;
        // The dark look's border colour is compared by alpha only.
        if (c.theme == model::AppTheme::lightMode || c.brightness >= 0.45) {
            EXPECT_EQ(colors.border.rgb(), c.border.rgb()) << c.brightness;
        }
        EXPECT_EQ(colors.lightAppearance, c.theme == model::AppTheme::lightMode || c.brightness >= 0.45);
    }
}

TEST(OfferedDestinations, SkipThePrimaryScreenAndOfferSdiOnlyWithACard)
{
    // The primary sits at the origin; the second is 960 x 540 logical at ratio 2, which the menu
    // shows as 1920 x 1080 pixels.
    output::ScreenInfo primary;
    primary.displayName = QStringLiteral("Built-in");
    primary.geometry = QRect(0, 0, 1920, 1080);
    primary.displayNumber = 11;
    output::ScreenInfo second;
    second.displayName = QStringLiteral("Studio Monitor");
    second.geometry = QRect(1920, 0, 960, 540);
    second.devicePixelRatio = 2;
    second.displayNumber = 22;
    const auto texts = [](const QList<OfferedDestination>& offered) {
        QStringList list;
        for (const OfferedDestination& item : offered)
            list << item.menuText;
        return list;
    };
    // The primary screen is never offered, and the SDI entry appears only when a card is present.
    // Screens come after Virtual Display and before the sharing entries.
    EXPECT_EQ(texts(offeredDestinations({primary}, false)),
              (QStringList{"Not Assigned", "Virtual Display", QStringLiteral("NDI\u2122"), "PipeWire Frame Sharing"}));
    EXPECT_EQ(texts(offeredDestinations({primary, second}, true)),
              (QStringList{"Not Assigned", "Virtual Display", "Studio Monitor (1920x1080)", QStringLiteral("NDI\u2122"),
                           "PipeWire Frame Sharing", "BMD SDI / DeckLink"}));
    // Labels match screens by display number and fall back to Display for an unknown number; the
    // syphon kind reads Frame Sharing without any screens.
    EXPECT_EQ(destinationLabel({OutputDestination::Kind::physicalDisplay, 22}, {primary, second}), "Studio Monitor");
    EXPECT_EQ(destinationLabel({OutputDestination::Kind::physicalDisplay, 99}, {primary, second}), "Display");
    EXPECT_EQ(destinationLabel({OutputDestination::Kind::syphon}, {}), "Frame Sharing");
}

// Regression: an output patched to SDI with no card went nowhere, and only
// an info entry of the error log said why.
TEST(DestinationWarning, OnlyAnOutputOnTheSdiCardWithNoCardIsWarnedAbout)
{
    using Kind = OutputDestination::Kind;
    struct Case {
        OutputDestination destination;
        bool sdiAvailable;
        bool warned;
    };
    // Only the deckLink kind without a card is warned about, always with kNoSdiCardWarning. The
    // same kind with a card, and every other kind even without one, get empty text.
    const Case cases[] = {
        {{Kind::deckLink}, false, true},         {{Kind::deckLink}, true, false},
        {{Kind::ndi}, false, false},             {{Kind::syphon}, false, false},
        {{Kind::virtualDisplay}, false, false},  {{Kind::physicalDisplay, 22}, false, false},
        {{Kind::unassigned}, false, false},
    };
    for (const Case& c : cases) {
        const QString warning = destinationWarning(c.destination, c.sdiAvailable);
        EXPECT_EQ(warning.isEmpty(), !c.warned) << int(c.destination.kind) << " " << c.sdiAvailable;
        if (c.warned) {
            EXPECT_EQ(warning, kNoSdiCardWarning);
        }
    }
}

}  // namespace
}  // namespace tv::ui
