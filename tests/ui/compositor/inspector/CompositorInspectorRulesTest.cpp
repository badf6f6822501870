// The compositor inspector's pure rules: canvas labels and size requests,
// wall steppers, read-out texts and the warp editor's geometry.

#include "ui/compositor/inspector/CanvasPropertiesViewModel.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/WarpMeshEditorRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tv;
using namespace tv::ui;

// Checks the inspector's pure helpers with table-driven cases: aspect labels, grid steppers,
// canvas size requests, numeric read-outs and the warp-mesh editor's mapping from widget points to
// mesh coordinates and handles. Each table row runs through the function under test and prints its
// inputs on failure. Functions that return an optional must yield nothing for NaN, infinite,
// zero-area or oversized input rather than a bogus value.
TEST(CompositorInspectorRules, CanvasAspectLabelsNameTheCanvas)
{
    struct Case {
        qint64 width;
        qint64 height;
        const char* label;
    };
    for (const Case& c : {Case{1920, 1080, "16:9"}, Case{1920, 1200, "16:10"}, Case{1024, 768, "4:3"},
                          Case{2520, 1080, "21:9"}, Case{1080, 1920, "9:16"}, Case{1000, 1000, "1:1"},
                          Case{4096, 2160, "1.90:1"}, Case{3440, 1440, "2.39:1"}, Case{3840, 1080, "32:9"},
                          Case{5760, 1080, "48:9"}, Case{0, 0, "1:1"}}) {
        // Common shapes get their names, including 21:9, 32:9 and 48:9 for wide canvases and 9:16
        // for vertical; shapes without one, such as 4096 x 2160 (1.896) and 3440 x 1440 (2.389),
        // print as a ratio to two decimals, and 0 x 0 reads 1:1.
        EXPECT_EQ(canvasAspectLabel(c.width, c.height), QString::fromUtf8(c.label)) << c.width << "x" << c.height;
    }
}

// A 12-column wall lost four columns of outputs when "+" clamped it to 8.
TEST(CompositorInspectorRules, AWallStepNeverMovesAgainstItsDirection)
{
    struct Case {
        qint64 current;
        int direction;
        qint64 next;
    };
    // Plus stops at 8 only from below: 8 stays 8, and 12 or 16 are left alone rather than cut
    // down; minus takes one off, down to a floor of 1.
    for (const Case& c : {Case{1, 1, 2}, Case{7, 1, 8}, Case{8, 1, 8}, Case{12, 1, 12}, Case{16, 1, 16},
                          Case{12, -1, 11}, Case{8, -1, 7}, Case{2, -1, 1}, Case{1, -1, 1}}) {
        EXPECT_EQ(steppedGridCount(c.current, c.direction), c.next) << c.current << " by " << c.direction;
    }
}

// On a 2 x 1 wall committing the width shown doubled the canvas: the
// custom size is one tile's, which the routing multiplies by the grid.
TEST(CompositorInspectorRules, SizeFieldsAndChipsWorkOnTheWholeCanvasAndSendOneTile)
{
    using Kind = CanvasSizeRequest::Kind;
    struct Case {
        const char* what;
        CanvasGeometry canvas;
        std::optional<CanvasSizeField> field;  // none: a chip
        double value;                          // the field's value or the chip's ratio
        bool locked;
        CanvasSizeRequest expected;
    };
    // CanvasGeometry holds the whole canvas's width and height, then the grid's columns and rows;
    // the requests carry one tile's size.
    const CanvasGeometry hd{1920, 1080, 1, 1};
    const CanvasGeometry wall{3840, 1080, 2, 1};
    const CanvasGeometry tallWall{1920, 2160, 1, 2};
    // Locked edits keep the aspect: 1000 high on 1920 x 1080 gives 1000 * 1920 / 1080 = 1777.8,
    // rounded to 1778, while the typed 1280.9 is cut to 1280 first. Unlocked edits send only the
    // edited side and 0 for the other. Wall values are divided by the grid, 3001 / 2 = 1500.5
    // becoming 1501. Chips keep the whole width and set height = width / ratio: 1920 / 0.5625 =
    // 3413.3 gives 3413, and 3840 / (32 / 9) = 1080 on the wall, one 1920 x 1080 tile.
    const Case cases[] = {
        {"locked width", hd, CanvasSizeField::width, 1280, true, {Kind::size, 1280, 720}},
        {"locked height", hd, CanvasSizeField::height, 1000, true, {Kind::size, 1778, 1000}},
        {"locked width on vertical", {1080, 1920, 1, 1}, CanvasSizeField::width, 320, true, {Kind::size, 320, 569}},
        {"typed fraction truncated", hd, CanvasSizeField::width, 1280.9, true, {Kind::size, 1280, 720}},
        {"unlocked width", hd, CanvasSizeField::width, 2000, false, {Kind::width, 2000, 0}},
        {"unlocked height", hd, CanvasSizeField::height, 900, false, {Kind::height, 0, 900}},
        {"wall: the shown width again", wall, CanvasSizeField::width, 3840, true, {Kind::size, 1920, 1080}},
        {"wall: unlocked width", wall, CanvasSizeField::width, 3000, false, {Kind::width, 1500, 0}},
        {"wall: odd width halves away", wall, CanvasSizeField::width, 3001, false, {Kind::width, 1501, 0}},
        {"tall wall: the shown height", tallWall, CanvasSizeField::height, 2160, true, {Kind::size, 1920, 1080}},
        {"chip 16:10", hd, std::nullopt, 1.6, true, {Kind::size, 1920, 1200}},
        {"chip 9:16", hd, std::nullopt, 0.5625, true, {Kind::size, 1920, 3413}},
        {"wall chip 32:9 keeps the wall", wall, std::nullopt, 32.0 / 9.0, true, {Kind::size, 1920, 1080}},
    };
    for (const Case& c : cases) {
        // A row without a field tests a chip, so its value is read as the chip's ratio.
        const auto request = c.field ? canvasFieldRequest(c.canvas, *c.field, c.value, c.locked)
                                     : canvasChipRequest(c.canvas, c.value);
        ASSERT_TRUE(request.has_value()) << c.what;
        EXPECT_EQ(*request, c.expected) << c.what << ": " << request->width << " x " << request->height;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN or infinite input and a zero chip ratio give no request at all.
    EXPECT_FALSE(canvasFieldRequest(hd, CanvasSizeField::width, nan, true)) << "no number, no call";
    EXPECT_FALSE(canvasFieldRequest(hd, CanvasSizeField::height, INFINITY, false));
    EXPECT_FALSE(canvasChipRequest(hd, 0));
}

TEST(CompositorInspectorRules, ReadOutsTruncateAndShowDashesForNoNumber)
{
    struct Case {
        QString shown;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values are truncated toward zero, so 0.999 shows 99% and -12.7 shows -12°; NaN and
    // infinities show two dashes, and huge magnitudes stop at the 64-bit integer limits instead of
    // wrapping.
    for (const Case& c : {Case{percentText(0.999), "99%"}, Case{percentText(1), "100%"}, Case{percentText(0), "0%"},
                          Case{percentText(0.5), "50%"}, Case{percentText(nan), "--"},
                          Case{percentText(-INFINITY), "--"}, Case{percentText(1e300), "9223372036854775807%"},
                          Case{degreesText(-12.7), "-12°"}, Case{degreesText(INFINITY), "--"},
                          Case{pixelsText(4.9), "4px"}, Case{pixelsText(-1e300), "-9223372036854775808px"}}) {
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
    }
}

// A 24-px editor divided by zero and handed NaN points on, and every later
// save failed.
TEST(CompositorInspectorRules, AnEditorWithoutDrawingAreaYieldsNoPoint)
{
    // The drawing area is the widget inset by 12 points on each side, so a side of 24 or less
    // leaves no area, and every point and handle query then yields nothing.
    for (const QSizeF size : {QSizeF(24, 120), QSizeF(200, 24), QSizeF(10, 10), QSizeF(0, 0)}) {
        EXPECT_FALSE(warpDrawingArea(size)) << size.width() << "x" << size.height();
        EXPECT_FALSE(warpPointForLocation(size, QPointF(12, 12)));
        EXPECT_FALSE(warpPointForLocation(size, QPointF(30, 30)));
        EXPECT_FALSE(warpHandleAt(model::ProjectionWarpMesh(true, 3, 3), size, QPointF(12, 12)));
    }
    const QSizeF editor(224, 120);
    // In 224 x 120 the area is 200 x 96 from (12, 12), so (112, 60) maps to (100 / 200, 48 / 96) =
    // (0.5, 0.5), and points outside are held to 0..1.
    EXPECT_EQ(*warpPointForLocation(editor, QPointF(12, 12)), QPointF(0, 0)) << "the inner corner";
    EXPECT_EQ(*warpPointForLocation(editor, QPointF(112, 60)), QPointF(0.5, 0.5));
    EXPECT_EQ(*warpPointForLocation(editor, QPointF(-50, 500)), QPointF(0, 1)) << "pinned at the edges";
    EXPECT_EQ(*warpPointForLocation(editor, QPointF(1000, -3)), QPointF(1, 0));
    EXPECT_FALSE(warpPointForLocation(editor, QPointF(std::nan(""), 30))) << "no finite location, no point";
}

TEST(CompositorInspectorRules, HandlesAreHitTopmostFirstAndStyledByDensity)
{
    const QSizeF editor(224, 120);
    model::ProjectionWarpMesh mesh(true, 3, 3);
    // Two handles on one spot: the later (row 2, column 2) lies on top.
    mesh.setControlPoint(2, 2, QPointF(0.5, 0.5));
    // Hits are tested topmost first, so the handle moved onto this spot wins over any earlier
    // handle that lies there.
    EXPECT_EQ(warpHandleAt(mesh, editor, QPointF(112, 60)), (WarpHandle{2, 2}));
    // Handle (0, 0) sits on (12, 12) with a 4-point radius: (14.5, 14.5) is about 3.5 away and
    // hits, (15.5, 15.5) about 4.9 away and misses.
    EXPECT_EQ(warpHandleAt(mesh, editor, QPointF(14.5, 14.5)), (WarpHandle{0, 0})) << "within the 8-px circle";
    EXPECT_FALSE(warpHandleAt(mesh, editor, QPointF(15.5, 15.5))) << "outside every circle";

    // Denser grids draw smaller handles: 8 across with a 1-point outline at density 4, 5 across
    // with a half-point outline at 16.
    EXPECT_EQ(warpHandleStyle(4).diameter, 8.0);
    EXPECT_EQ(warpHandleStyle(4).outlineWidth, 1.0);
    EXPECT_EQ(warpHandleStyle(16).diameter, 5.0);
    EXPECT_EQ(warpHandleStyle(16).outlineWidth, 0.5);
    int boundary = 0;
    // On a 4 x 4 grid the handles in the outer rows and columns are boundary ones: 16 minus the
    // inner 2 x 2 gives 12.
    for (qint64 r = 0; r < 4; ++r)
        for (qint64 c = 0; c < 4; ++c)
            boundary += isBoundaryHandle(c, r, 4, 4) ? 1 : 0;
    EXPECT_EQ(boundary, 12) << "4 x 4: 12 cyan around 4 yellow";

    // Only the square densities the editor offers get a label; 6 x 6 and 3 x 4 give an empty
    // string.
    EXPECT_EQ(warpDensityText(3, 3), u"3x3");
    EXPECT_EQ(warpDensityText(16, 16), u"16x16");
    EXPECT_TRUE(warpDensityText(6, 6).isEmpty()) << "no segment for a stored 6 x 6";
    EXPECT_TRUE(warpDensityText(3, 4).isEmpty());
}

// Selecting the clip of a stored mesh that says 10^9 columns hung the main
// thread in the editor's loops.
TEST(CompositorInspectorRules, AMeshWithHugeCountsIsNeitherWalkedNorHit)
{
    model::ProjectionWarpMesh mesh;
    mesh.isEnabled = true;
    mesh.columns = 1'000'000'000;
    mesh.rows = 1'000'000'000;
    // With a billion columns and rows the hit test returns no handle instead of walking the grid,
    // and the text shows both counts so the user can pick a density.
    EXPECT_FALSE(warpHandleAt(mesh, QSizeF(224, 120), QPointF(12, 12)));
    EXPECT_EQ(unsupportedWarpGridText(mesh.columns, mesh.rows),
              u"Unsupported grid (1000000000 × 1000000000): choose a density");
}
