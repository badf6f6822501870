// The state the stage compositor's views share beside the editor: the
// panel colours from the theme and its brightness, the canvas zoom and pan
// within their bounds, row heights with the unfolded curve lanes, and the
// timeline's zoom to fit written into the editor.

#include "compositor/StageCompositorFakes.h"
#include "platform/UserDefaults.h"
#include "ui/compositor/CompositorThemeColors.h"
#include "ui/compositor/CompositorViewState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace tv::ui {
namespace {

using compositor::TimelineTrackHeight;
using compositor::UnfoldedCurveType;
using compositor::editing_test::CompositorRig;
using compositor::editing_test::compositionOf;
using compositor::editing_test::videoLayer;

TEST(CompositorThemeColors, BrightnessSplitsDarkThemes)
{
    struct Case {
        model::AppTheme theme;
        double brightness;
        model::RgbaColor divider;
        model::RgbaColor text;
    } cases[] = {
        {model::AppTheme::darkMode, 0.44, {0.5, 0.5, 0.5, 0.3}, model::RgbaColor::grey(1)},
        {model::AppTheme::dusk, 0.45, {0, 0, 0, 0.2}, model::RgbaColor::grey(0.08)},
        {model::AppTheme::lightMode, 0.44, model::RgbaColor::grey(0.75), model::RgbaColor::grey(0)},
        {model::AppTheme::lightMode, 0.9, model::RgbaColor::grey(0.75), model::RgbaColor::grey(0)},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(compositorDividerColor(k.theme, k.brightness), k.divider) << k.brightness;
        EXPECT_EQ(compositorPrimaryTextColor(k.theme, k.brightness), k.text) << k.brightness;
    }
}

class CompositorViewStateTest : public ::testing::Test {
protected:
    CompositorViewStateTest() : model(rig.make(compositionOf({{{0, 10}}}))), view(*model, {rig.defaults.get()}) {}

    CompositorRig rig;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    CompositorViewState view;
};

TEST_F(CompositorViewStateTest, ColoursFollowTheHostsThemeAndTheBrightnessReadAtFirstUse)
{
    ASSERT_TRUE(rig.defaults->setDouble(QString::fromLatin1(CompositorViewState::kThemeBrightnessKey), 0.6).ok());
    rig.host->theme = model::AppTheme::dusk;
    EXPECT_EQ(view.dividerColor(), compositorDividerColor(model::AppTheme::dusk, 0.6));
    EXPECT_EQ(view.primaryTextColor(), compositorPrimaryTextColor(model::AppTheme::dusk, 0.6));
    ASSERT_TRUE(rig.defaults->setDouble(QString::fromLatin1(CompositorViewState::kThemeBrightnessKey), 0.0).ok());
    rig.host->theme = model::AppTheme::lightMode;
    EXPECT_EQ(view.primaryTextColor(), compositorPrimaryTextColor(model::AppTheme::lightMode, 0.6))
        << "the theme is read at each call, the brightness once";
}

TEST_F(CompositorViewStateTest, CanvasZoomAndPanStayWithinTheirBounds)
{
    QSignalSpy zooms(&view, &CompositorViewState::canvasZoomScaleChanged);
    QSignalSpy pans(&view, &CompositorViewState::canvasPanOffsetChanged);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double assigned;
        double expected;
    } cases[] = {{2.0, 2.0}, {9.0, 4.0}, {0.1, 0.5}, {nan, 0.5}, {1.0, 1.0}};
    for (const auto& k : cases) {
        view.setCanvasZoomScale(k.assigned);
        EXPECT_EQ(view.canvasZoomScale(), k.expected) << k.assigned;
    }
    EXPECT_EQ(zooms.count(), 4) << "a value that is no number changes nothing";
    view.setCanvasPanOffset(QSizeF(10, -20));
    view.setCanvasPanOffset(QSizeF(inf, 0));
    view.setCanvasPanOffset(QSizeF(10, -20));
    EXPECT_EQ(view.canvasPanOffset(), QSizeF(10, -20));
    EXPECT_EQ(pans.count(), 1);
}

TEST_F(CompositorViewStateTest, ZoomToFitSetsTheEditorsTimelineZoom)
{
    view.zoomToFit(600);
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 60.0);
    view.zoomToFit(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 60.0) << "a width that is no number changes nothing";
}

TEST_F(CompositorViewStateTest, LaneHeightGrowsByTheTallestLayersApplicableLanes)
{
    auto still = videoLayer(0, 5);
    still.source.mediaType = model::MediaType::image;
    model::CompositionTrack track;
    track.layers = {videoLayer(0, 5), still};
    auto timeline = compositionOf({});
    timeline.tracks.push_back(track);
    model->setTimeline(timeline);
    const QUuid video = track.layers[0].id, image = track.layers[1].id;
    EXPECT_EQ(view.trackLaneHeight(track), 68.0) << "no lanes: the base height";
    model->toggleCurveUnfolded(image, UnfoldedCurveType::volume);
    model->toggleCurveUnfolded(video, UnfoldedCurveType::opacity);
    model->toggleCurveUnfolded(video, UnfoldedCurveType::volume);
    model->toggleCurveUnfolded(image, UnfoldedCurveType::animation);
    EXPECT_EQ(view.trackLaneHeight(track), 68.0 + 2 * 58.0);
    model->setTrackHeight(TimelineTrackHeight::expanded);
    EXPECT_EQ(view.trackLaneHeight(track), 96.0 + 2 * 58.0);
}

}  // namespace
}  // namespace tv::ui
