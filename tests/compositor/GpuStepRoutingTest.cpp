// Which steps of a plan the GPU evaluator draws, and which it folds into
// their readers, worked out from the plan alone (no GPU): a table of
// pictures, each with the route and the step it stands on, step by step
// in the plan's order.

#include "compositor/GpuStepRouting.h"

#include "compositor/AffineTransform.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageGraphPlan.h"
#include "media/PixelBuffer.h"
#include "model/RgbaColor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace tv::compositor {
namespace {

using Route = GpuStepRoute;
using media::PixelFormat;
// kNone is the value a step's "from" entry takes when the step stands on no other step; Expected
// uses it as the default, so most table rows name only a route.
constexpr int kNone = PlanStep::kNoInput;

// Turns each route into its name so that a failed comparison in the test prints readable words
// instead of enum numbers; any value outside the listed cases comes out as "?".
const char* routeName(Route route)
{
    switch (route) {
    case Route::clear: return "clear";
    case Route::source: return "source";
    case Route::constant: return "constant";
    case Route::alias: return "alias";
    case Route::underlay: return "underlay";
    case Route::drawn: return "drawn";
    case Route::folded: return "folded";
    case Route::drawnOverConstant: return "drawnOverConstant";
    case Route::shifted: return "shifted";
    case Route::patched: return "patched";
    }
    return "?";
}

// Pictures default to bgra8; the format matters to routing, since the same whole-pixel move is
// shifted for bgra8 but drawn for rgba16f in the table below.
ImageGraph blankPicture(int width, int height, PixelFormat format = PixelFormat::bgra8)
{
    return ImageGraph::fromPixelBuffer(media::PixelBuffer::create(width, height, format));
}

ImageGraph redEverywhere()
{
    return ImageGraph::constantColor(model::RgbaColor{1.0, 0.0, 0.0, 1.0});
}

// A 16 x 16 canvas that takes a pass of its own.
ImageGraph drawnCanvas()
{
    // The colour-controls filter keeps this canvas from being a plain source, so it gets a drawn
    // step; the layer cases rely on that drawn step to be patched into.
    return blankPicture(16, 16).colorControls(0.1, 1.0, 1.0);
}

// One expected plan step: the route, and for routes that read another step (alias, shifted,
// drawnOverConstant) the index of that step in the plan.
struct Expected {
    Route route;
    int from = kNone;
};

// A table row: make builds the graph, bounds go to the planner, foldSteps goes straight to
// routeGpuSteps, and steps holds one entry per plan step in the plan's order.
struct RoutingCase {
    const char* name;
    std::function<ImageGraph()> make;
    PixelRegion bounds;
    bool foldSteps;
    std::vector<Expected> steps;
};

// gtest calls this to print a parameter, so failures show the case's name rather than a dump of
// the struct's bytes.
void PrintTo(const RoutingCase& c, std::ostream* out)
{
    *out << c.name;
}

class GpuStepRoutingTest : public testing::TestWithParam<RoutingCase> {};

TEST_P(GpuStepRoutingTest, RoutesEachStepOfThePlan)
{
    const RoutingCase& c = GetParam();
    const ImageGraph image = c.make();
    // Default limits are used for every case; if planning fails the case stops here and prints the
    // planner's error text.
    const model::Result<ImageGraphPlan> plan = ImageGraphPlan::make(image, c.bounds, ImageGraphPlan::Limits{});
    ASSERT_TRUE(plan) << plan.error().toStdString();
    GpuStepRouting routing;
    routeGpuSteps(*plan, c.foldSteps, routing);
    // Sizes are asserted before the loop so the indexing below never runs past either vector when
    // the plan has more or fewer steps than the table lists.
    ASSERT_EQ(routing.routes.size(), c.steps.size());
    ASSERT_EQ(routing.from.size(), c.steps.size());
    for (std::size_t index = 0; index < c.steps.size(); ++index) {
        EXPECT_STREQ(routeName(routing.routes[index]), routeName(c.steps[index].route)) << "step " << index;
        EXPECT_EQ(routing.from[index], c.steps[index].from) << "step " << index;
    }
}

// The whole 16 x 16 canvas, used as the bounds in every case but the one that puts a layer outside
// them.
const PixelRegion kCanvas{0, 0, 16, 16};

// Plans to four steps: the picture, its 8 x 8 crop, the red constant and the composite. With
// folding the crop aliases step 0 and the composite is routed as an underlay; without folding the
// last three are all drawn.
ImageGraph croppedPictureOverRed()
{
    return blankPicture(16, 16).cropped(ImageRect::make(0, 0, 8, 8)).composited(redEverywhere());
}

// An 8 x 8 picture under a translation. Only whole-pixel moves of bgra8 pictures are shifted in
// the table; a half-pixel move or a half-float picture is drawn.
ImageGraph moved(PixelFormat format, double x, double y)
{
    return blankPicture(8, 8, format).transformed(AffineTransform::translation(x, y));
}

// Two small layers over a drawn canvas, the upper one moved by whole pixels.
ImageGraph stackOfSmallLayers()
{
    // Plans to eight steps: the moved picture (source, then shifted from 0), its crop (alias of
    // 1), the 4 x 4 picture, the canvas's source and drawn filter, then the two composites, each
    // patched over the step below it.
    return moved(PixelFormat::bgra8, 8, 8).cropped(ImageRect::make(8, 8, 4, 4))
        .composited(blankPicture(4, 4).composited(drawnCanvas()));
}

// The last argument names each generated test after its case, so a failure reads as
// Plans/GpuStepRoutingTest.RoutesEachStepOfThePlan/<name>. In the out-of-bounds case the 4 x 4
// picture lies outside the given bounds, so the plan keeps only the constant and the composite,
// which aliases it.
INSTANTIATE_TEST_SUITE_P(
    Plans, GpuStepRoutingTest,
    testing::Values(
        RoutingCase{"APictureAloneIsReadAsItIs", [] { return blankPicture(16, 16); }, kCanvas, true,
                    {{Route::source}}},
        RoutingCase{"WithoutFoldingEveryStepButASourceIsDrawn", croppedPictureOverRed, kCanvas, false,
                    {{Route::source}, {Route::drawn}, {Route::drawn}, {Route::drawn}}},
        RoutingCase{"ACroppedPictureOverAConstantIsReadOverTheColour", croppedPictureOverRed, kCanvas, true,
                    {{Route::source}, {Route::alias, 0}, {Route::constant}, {Route::underlay}}},
        RoutingCase{"ACropOfAConstantStaysAConstantUnderAPicture",
                    [] {
                        // Here the constant comes first in the plan, at step 1, and its 12 x 12
                        // crop is an alias of step 1 rather than a drawn pass, so the composite
                        // over it is still an underlay.
                        return blankPicture(8, 8).composited(redEverywhere().cropped(ImageRect::make(0, 0, 12, 12)));
                    },
                    kCanvas, true, {{Route::source}, {Route::constant}, {Route::alias, 1}, {Route::underlay}}},
        RoutingCase{"AFilteredPictureOverAConstantIsDrawnByTheCompositesPass",
                    [] { return blankPicture(16, 16).colorControls(0.1, 1.0, 1.0).composited(redEverywhere()); },
                    kCanvas, true,
                    {{Route::source}, {Route::folded}, {Route::constant}, {Route::drawnOverConstant, 1}}},
        RoutingCase{"AnUnderlaidPictureOverAnotherConstantIsDrawn",
                    [] {
                        // Two composites: the inner one, picture over red, is an underlay as
                        // before, but the outer one puts that result over a grey constant and is
                        // expected to be drawn.
                        return blankPicture(8, 8).composited(redEverywhere()).composited(
                            ImageGraph::constantColor(model::RgbaColor::grey(0.5)));
                    },
                    kCanvas, true,
                    {{Route::source}, {Route::constant}, {Route::underlay}, {Route::constant}, {Route::drawn}}},
        RoutingCase{"ALayerOutsideTheBoundsLeavesItsBackgroundAsItIs",
                    [] { return blankPicture(4, 4).composited(redEverywhere()); }, PixelRegion{8, 8, 16, 16}, true,
                    {{Route::constant}, {Route::alias, 0}}},
        RoutingCase{"AnEightBitPictureMovedByWholePixelsIsReadShifted", [] { return moved(PixelFormat::bgra8, 2, 3); },
                    kCanvas, true, {{Route::source}, {Route::shifted, 0}}},
        RoutingCase{"AHalfFloatPictureMovedByWholePixelsIsDrawn", [] { return moved(PixelFormat::rgba16f, 2, 3); },
                    kCanvas, true, {{Route::source}, {Route::drawn}}},
        RoutingCase{"AMoveByPartOfAPixelIsDrawn", [] { return moved(PixelFormat::bgra8, 2.5, 3); }, kCanvas, true,
                    {{Route::source}, {Route::drawn}}},
        RoutingCase{"ASmallLayerOverADrawnCanvasIsPatchedIntoIt",
                    [] { return blankPicture(4, 4).composited(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::patched}}},
        RoutingCase{"AScreenBlendOverADrawnCanvasIsPatched",
                    [] { return blankPicture(4, 4).screenBlend(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::patched}}},
        RoutingCase{"AMultiplyBlendOverADrawnCanvasIsPatched",
                    [] { return blankPicture(4, 4).multiplyBlend(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::patched}}},
        RoutingCase{"AnOverlayBlendOverADrawnCanvasIsPatched",
                    [] { return blankPicture(4, 4).overlayBlend(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::patched}}},
        RoutingCase{"AnAdditionOverADrawnCanvasIsDrawnWhole",
                    [] { return blankPicture(4, 4).additionCompositing(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::drawn}}},
        RoutingCase{"ALayerAsLargeAsTheCanvasIsDrawnWhole",
                    [] { return blankPicture(16, 16).composited(drawnCanvas()); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::drawn}}},
        RoutingCase{"ALayerOverAPictureReadAsItIsIsDrawnWhole",
                    [] { return blankPicture(4, 4).composited(blankPicture(16, 16)); }, kCanvas, true,
                    {{Route::source}, {Route::source}, {Route::drawn}}},
        RoutingCase{"AStackOfSmallLayersIsPatchedLayerByLayer", stackOfSmallLayers, kCanvas, true,
                    {{Route::source},
                     {Route::shifted, 0},
                     {Route::alias, 1},
                     {Route::source},
                     {Route::source},
                     {Route::drawn},
                     {Route::patched},
                     {Route::patched}}},
        RoutingCase{"WithoutFoldingALayerOverADrawnCanvasIsDrawnWhole",
                    [] { return blankPicture(4, 4).composited(drawnCanvas()); }, kCanvas, false,
                    {{Route::source}, {Route::source}, {Route::drawn}, {Route::drawn}}},
        RoutingCase{"BothPassesOfABlurAreDrawn", [] { return blankPicture(16, 16).gaussianBlur(2.0); }, kCanvas, true,
                    {{Route::source}, {Route::drawn}, {Route::drawn}}}),
    [](const testing::TestParamInfo<RoutingCase>& info) { return std::string(info.param.name); });

// The shift returned is the negated translation: translation(-2, 3) gives {2, -3}. A half-pixel
// move, a scale and a translation as large as 1e9 each give no shift.
TEST(GpuStepRouting, WholePixelShiftsMoveThePictureAgainstTheInverse)
{
    const std::optional<std::array<int, 2>> shift = wholePixelShift(AffineTransform::translation(-2, 3));
    ASSERT_TRUE(shift);
    EXPECT_EQ(*shift, (std::array<int, 2>{2, -3}));
    EXPECT_FALSE(wholePixelShift(AffineTransform::translation(0.5, 0)));
    EXPECT_FALSE(wholePixelShift(AffineTransform::scale(2, 1)));
    EXPECT_FALSE(wholePixelShift(AffineTransform::translation(1e9, 0)));
}

TEST(GpuStepRouting, ALaterPlanReplacesTheRoutesOfAnEarlierOne)
{
    // Planned alone with folding, the first graph gives four steps (source, source, drawn,
    // patched) and the second gives one.
    const ImageGraph large = blankPicture(4, 4).composited(drawnCanvas());
    const ImageGraph small = blankPicture(16, 16);
    const model::Result<ImageGraphPlan> first = ImageGraphPlan::make(large, kCanvas, ImageGraphPlan::Limits{});
    const model::Result<ImageGraphPlan> second = ImageGraphPlan::make(small, kCanvas, ImageGraphPlan::Limits{});
    ASSERT_TRUE(first && second);
    GpuStepRouting routing;
    routeGpuSteps(*first, true, routing);
    routeGpuSteps(*second, true, routing);
    // One route after the second call shows that routeGpuSteps replaced the four routes of the
    // first plan; appending to them would have left five.
    ASSERT_EQ(routing.routes.size(), 1U);
    EXPECT_EQ(routing.routes[0], Route::source);
    EXPECT_EQ(routing.from[0], kNone);
}

}  // namespace
}  // namespace tv::compositor
