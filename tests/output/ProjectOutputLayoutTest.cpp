// The program output windows' decisions as plain functions: window kinds,
// the single-output screen, the preview grid and its plane conversion,
// labels and titles, levels, colour spaces, the windowed frame, the 16:9
// resize rule and the resolution text.

#include "model/CanvasDisplayConfig.h"
#include "output/ProjectOutputLayout.h"

#include <gtest/gtest.h>

namespace tv::output {
namespace {

namespace L = ProjectOutputLayout;

// Each row is (virtual, bound, screen count, expected kind). A virtual output is always a preview.
// A bound output goes full screen only when there are two screens; on one screen it is a preview.
// An unbound output gets no window on two screens, and a preview on one screen or none.
TEST(ProjectOutputLayout, WindowKindFollowsVirtualBoundScreenAndScreenCount)
{
    struct Case {
        bool isVirtual, bound;
        qsizetype screens;
        L::WindowKind expected;
    };
    const Case cases[] = {
        {true, true, 2, L::WindowKind::preview},      {true, false, 2, L::WindowKind::preview},
        {false, true, 2, L::WindowKind::fullScreen},  {false, true, 1, L::WindowKind::preview},
        {false, false, 2, L::WindowKind::none},       {false, false, 1, L::WindowKind::preview},
        {false, false, 0, L::WindowKind::preview},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::windowKind(c.isVirtual, c.bound, c.screens), c.expected)
            << c.isVirtual << c.bound << " on " << c.screens << " screens";
}

// In these cases, full screen is chosen exactly when the picked screen is not index 0. A selection
// of 5 on two screens lands on screen 1, and 5 on one screen lands on screen 0. A stored -3 on two
// screens also gives screen 1. With no screens there is no screen index.
TEST(ProjectOutputLayout, SingleOutputPlacementByTheSelectedScreen)
{
    struct Case {
        qint64 selected;
        qsizetype screens;
        std::optional<qsizetype> screen;
        bool fullScreen;
    };
    const Case cases[] = {
        {0, 2, 0, false}, {1, 2, 1, true}, {5, 2, 1, true}, {5, 1, 0, false},
        {-3, 2, 1, true},  // a project may store any selection
        {0, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const L::SingleOutputPlacement placed = L::singleOutputPlacement(c.selected, c.screens);
        EXPECT_EQ(placed.screenIndex, c.screen) << c.selected << " of " << c.screens;
        EXPECT_EQ(placed.fullScreen, c.fullScreen) << c.selected << " of " << c.screens;
    }
}

// The preview height is the width times 9/16: 319 × 9 / 16 = 179.4375.
TEST(ProjectOutputLayout, PreviewGridSizesAndCells)
{
    // One screen 1440 points wide, four previews: two columns of 319 x 179.4375.
    const QRectF visible(0, 0, 1440, 875);
    const L::PreviewGrid four = L::previewGrid(4, visible);
    EXPECT_EQ(four.columns, 2);
    EXPECT_EQ(four.rows, 2);
    EXPECT_DOUBLE_EQ(four.width, 319.0);
    EXPECT_DOUBLE_EQ(four.height, 179.4375);

    struct Case {
        qsizetype count;
        int columns, rows;
    };
    // Rows are the count divided by the columns, rounded up. For example, 5 previews in 4 columns
    // need 2 rows, and 9 previews in 4 columns need 3 rows.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 2, 2}, Case{5, 4, 2}, Case{9, 4, 3}}) {
        const L::PreviewGrid grid = L::previewGrid(c.count, visible);
        EXPECT_EQ(grid.columns, c.columns) << c.count;
        EXPECT_EQ(grid.rows, c.rows) << c.count;
    }

    // Three outputs: index 2 sits in the second row, first column.
    const L::PreviewGrid three = L::previewGrid(3, visible);
    const QRectF first = three.cell(0);
    const QRectF third = three.cell(2);
    EXPECT_DOUBLE_EQ(third.x(), first.x());
    // Y grows upward here, so the second row has the smaller y. Rows are one cell height plus a
    // 10-point gap plus 22 points apart.
    EXPECT_DOUBLE_EQ(first.y() - third.y(), three.height + 10 + 22);
    EXPECT_DOUBLE_EQ(three.cell(1).x() - first.x(), three.width + 10);
    // x0 = max(10, 1440 - ((w + 10) 2 + 10)) + 10; yTop = min(grid height, 875 - 10).
    EXPECT_DOUBLE_EQ(first.x(), 1440 - ((three.width + 10) * 2 + 10) + 10);
    // For a 179.4375-point cell the grid needs (179.4375 + 32) × 2 = 422.875, which is below the
    // 865 cap.
    EXPECT_DOUBLE_EQ(first.y() + first.height() + 10 + 22, std::min((three.height + 32) * 2, 865.0));
}

// The flip is y' = H - y - h, so 1080 - 40 - 180 = 860. Applying it twice gives back the first
// rectangle.
TEST(ProjectOutputLayout, BottomLeftRectanglesBecomeTopLeftAndBack)
{
    const QRectF placed(100, 40, 320, 180);
    const QRectF onScreen = L::bottomLeftToTopLeft(placed, 1080);
    EXPECT_EQ(onScreen, QRectF(100, 1080 - 40 - 180, 320, 180));
    EXPECT_EQ(L::bottomLeftToTopLeft(onScreen, 1080), placed);
}

// The label comes from the display's roleLabel. An index past the list gives "OUT n+1", so index 4
// gives "OUT 5". An empty list falls back to 1920x1080. Live titles show no resolution; preview
// titles append it in parentheses.
TEST(ProjectOutputLayout, LabelsAndTitles)
{
    model::CanvasDisplayConfig display;
    display.roleLabel = QStringLiteral("OUT 1");
    display.resolution = QStringLiteral("1280x720");
    const QList<model::CanvasDisplayConfig> displays{display};
    EXPECT_EQ(L::windowTitle(L::outputLabel(displays, 0), true),
              QStringLiteral("Tessaro Vanta - [OUT 1] Live Program Output"));
    EXPECT_EQ(L::windowTitle(L::outputLabel(displays, 0), false),
              QStringLiteral("Tessaro Vanta - [OUT 1] Virtual Output Preview (1280x720)"));
    EXPECT_EQ(L::windowTitle(L::outputLabel({}, 0), false),
              QStringLiteral("Tessaro Vanta - [OUT 1] Virtual Output Preview (1920x1080)"));
    EXPECT_EQ(L::outputLabel(displays, 4).label, QStringLiteral("OUT 5"));
}

// The first flag wins over the second one. With two screens, alwaysOnTopLevel picks screenSaver
// whatever the flag; with one screen it follows the flag. The raw enum values are pinned as well.
TEST(ProjectOutputLayout, WindowLevels)
{
    EXPECT_EQ(L::windowLevel(true, false), L::WindowLevel::screenSaver);
    EXPECT_EQ(L::windowLevel(false, true), L::WindowLevel::floating);
    EXPECT_EQ(L::windowLevel(false, false), L::WindowLevel::normal);
    // On two screens always-on-top puts preview windows at the top level too.
    EXPECT_EQ(L::alwaysOnTopLevel(2, false), L::WindowLevel::screenSaver);
    EXPECT_EQ(L::alwaysOnTopLevel(1, true), L::WindowLevel::floating);
    EXPECT_EQ(L::alwaysOnTopLevel(1, false), L::WindowLevel::normal);
    EXPECT_EQ(static_cast<int>(L::WindowLevel::screenSaver), 1000);
    EXPECT_EQ(static_cast<int>(L::WindowLevel::floating), 3);
}

// The groups are tried in order and the first match wins. "Linear sRGB" therefore lands in sRGB
// before the Linear group is reached. "HDR" alone selects bt2020. Text matching no keyword,
// including lower-case "srgb" and the empty string, gives screen.
TEST(ProjectOutputLayout, ColourSpaceByKeywordGroupsInOrder)
{
    struct Case {
        const char* text;
        L::ColorSpace expected;
    };
    const Case cases[] = {
        {"Display P3 (10-bit)", L::ColorSpace::displayP3},
        {"DCI-P3", L::ColorSpace::displayP3},
        {"Linear sRGB", L::ColorSpace::sRGB},  // the sRGB group comes first
        {"Rec. 709", L::ColorSpace::sRGB},
        {"Rec.2020 HDR", L::ColorSpace::bt2020},
        {"HDR", L::ColorSpace::bt2020},
        {"Linear", L::ColorSpace::linearSRGB},
        {"srgb", L::ColorSpace::screen},  // case-sensitive
        {"", L::ColorSpace::screen},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::colorSpaceFor(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(L::colorSpaceWithoutScreen(true), L::ColorSpace::displayP3);
    EXPECT_EQ(L::colorSpaceWithoutScreen(false), L::ColorSpace::sRGB);
}

// On the 1920 × 1080 screen the frame stops at 1180 × 680, centred at ((1920 - 1180) / 2, (1080 -
// 680) / 2) = (370, 200). On the 1000 × 600 screen it is 850 × 480, which is 75 points in from
// that screen's left edge at 1920 and 60 points down.
TEST(ProjectOutputLayout, DefaultWindowedFrameIsCentredAndCapped)
{
    EXPECT_EQ(L::defaultWindowedFrame(QRectF(0, 0, 1920, 1080)), QRectF(370, 200, 1180, 680));
    EXPECT_EQ(L::defaultWindowedFrame(QRectF(1920, 0, 1000, 600)), QRectF(1920 + 75, 60, 850, 480));
}

// Only the proposed height counts: content height = height minus the 22-point chrome, and width =
// content × 16/9. So 360 gives 640. Content under 240 is raised to 240: 100 - 22 = 78 becomes 240,
// and the width becomes 426.67.
TEST(ProjectOutputLayout, PreviewResizeKeepsSixteenByNineAndAMinimumHeight)
{
    const QSizeF chrome(0, 22);
    struct Case {
        QSizeF proposed, expected;
    };
    const Case cases[] = {
        {{999, 22 + 360}, {640, 22 + 360}},  // the proposed width is ignored
        {{100, 100}, {240 * 16.0 / 9.0, 22 + 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::constrainedPreviewFrameSize(c.proposed, chrome), c.expected);
}

// Pixels are points times the scale, truncated rather than rounded: 179.4375 gives 179.
TEST(ProjectOutputLayout, ResolutionTextIsTruncatedPixels)
{
    EXPECT_EQ(L::resolutionText({1920, 1080}, 2.0), QStringLiteral("3840x2160"));
    EXPECT_EQ(L::resolutionText({319, 179.4375}, 1.0), QStringLiteral("319x179"));
}

}  // namespace
}  // namespace tv::output
