// The equaliser graph's geometry: gain and frequency to positions and back
// (with the edges and degenerate areas), the handles of both modes and the
// curve and fill outlines.

#include "audio/EQGraphGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tv::audio::EQGraphHandle;
using tv::audio::EQGraphPoint;
using tv::audio::EQPathElement;
using tv::model::ParametricEQBand;
namespace eqgraph = tv::audio::eqgraph;
using Kind = EQPathElement::Kind;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

EQPathElement move(double x, double y) { return {Kind::moveTo, {x, y}, {}, {}}; }
EQPathElement line(double x, double y) { return {Kind::lineTo, {x, y}, {}, {}}; }
EQPathElement cubic(EQGraphPoint to, EQGraphPoint c1, EQGraphPoint c2) { return {Kind::cubicTo, to, c1, c2}; }

}  // namespace

TEST(EQGraphGeometry, GainMapsLinearlyOntoTheHeightAndSticksToTheEdges)
{
    struct Case {
        double gain;
        double y;
    };
    const Case cases[] = {{12.0, 0.0}, {15.0, 0.0}, {6.0, 25.0}, {0.0, 50.0}, {-6.0, 75.0}, {-12.0, 100.0}, {-40.0, 100.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(eqgraph::yForGain(c.gain, 100.0), c.y) << c.gain;
}

TEST(EQGraphGeometry, PointerHeightGivesGainWithinTwelveDecibels)
{
    struct Case {
        double y;
        double height;
        std::optional<float> gain;
    };
    const Case cases[] = {
        {0.0, 100.0, 12.0F},   {-30.0, 100.0, 12.0F},  {25.0, 100.0, 6.0F},  {50.0, 100.0, 0.0F},
        {100.0, 100.0, -12.0F}, {180.0, 100.0, -12.0F}, {30.0, 60.0, 0.0F},
        // No area to measure against, or no position: nothing to write.
        {10.0, 0.0, std::nullopt}, {10.0, -5.0, std::nullopt}, {kNaN, 100.0, std::nullopt},
        {10.0, kNaN, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eqgraph::gainForY(c.y, c.height), c.gain) << c.y << " in " << c.height;
    // Stored as the float of the double result, not rounded to a step.
    EXPECT_EQ(eqgraph::gainForY(33.0, 100.0), static_cast<float>((1.0 - 0.33) * 24.0 - 12.0));
}

TEST(EQGraphGeometry, FrequencyAxisIsLogarithmicFromTwentyHertzToTwentyKilohertz)
{
    struct Case {
        double frequency;
        double x;
    };
    const Case cases[] = {{-5.0, 0.0}, {0.0, 0.0}, {10.0, 0.0}, {20.0, 0.0}, {200.0, 100.0},
                          {2000.0, 200.0}, {20000.0, 300.0}, {25000.0, 300.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(eqgraph::xForFrequency(c.frequency, 300.0), c.x, 1e-9) << c.frequency;
}

TEST(EQGraphGeometry, PointerPositionGivesFrequencyWithinTheAxis)
{
    struct Case {
        double x;
        double width;
        std::optional<float> frequency;
    };
    const Case cases[] = {
        {-40.0, 300.0, 20.0F},  {0.0, 300.0, 20.0F}, {100.0, 300.0, 200.0F}, {200.0, 300.0, 2000.0F},
        {300.0, 300.0, 20000.0F}, {420.0, 300.0, 20000.0F},
        {10.0, 0.0, std::nullopt}, {kNaN, 300.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto frequency = eqgraph::frequencyForX(c.x, c.width);
        ASSERT_EQ(frequency.has_value(), c.frequency.has_value());
        if (frequency) {
            EXPECT_NEAR(*frequency, *c.frequency, *c.frequency * 1e-6);
        }
    }
    for (const double f : {31.5, 440.0, 1000.0, 12345.0}) {
        const auto back = eqgraph::frequencyForX(eqgraph::xForFrequency(f, 640.0), 640.0);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(*back, f, f * 1e-6);
    }
}

TEST(EQGraphGeometry, GraphicHandlesAreEightColumnCentresWhateverTheListLength)
{
    struct Case {
        std::vector<float> gains;
        std::vector<double> ys;
    };
    const Case cases[] = {
        {{12, 6, 0, -6, -12, 20, -20, 3}, {0, 25, 50, 75, 100, 0, 100, 37.5}},
        // Missing values sit at 0 dB; values past the eighth are not shown.
        {{12, -12, 6}, {0, 100, 25, 50, 50, 50, 50, 50}},
        {{}, {50, 50, 50, 50, 50, 50, 50, 50}},
        {{0, 0, 0, 0, 0, 0, 0, 12, 12, 12}, {50, 50, 50, 50, 50, 50, 50, 0}},
    };
    for (const auto& c : cases) {
        const auto handles = eqgraph::graphicHandles(c.gains, 80.0, 100.0);
        ASSERT_EQ(handles.size(), 8U);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_DOUBLE_EQ(handles[i].point.x, 5.0 + 10.0 * static_cast<double>(i));
            EXPECT_DOUBLE_EQ(handles[i].point.y, c.ys[i]) << i;
            EXPECT_TRUE(handles[i].isLit);
        }
    }
}

TEST(EQGraphGeometry, ParametricHandlesFollowTheListAndDimDisabledBands)
{
    const std::vector<ParametricEQBand> bands = {{2000.0F, 6.0F, 1.0F, true}, {200.0F, 15.0F, 2.0F, false},
                                                 {10.0F, -12.0F, 1.0F, true}};
    const auto handles = eqgraph::parametricHandles(bands, 300.0, 100.0);
    ASSERT_EQ(handles.size(), 3U);
    EXPECT_NEAR(handles[0].point.x, 200.0, 1e-9);
    EXPECT_DOUBLE_EQ(handles[0].point.y, 25.0);
    EXPECT_TRUE(handles[0].isLit);
    EXPECT_NEAR(handles[1].point.x, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(handles[1].point.y, 0.0);
    EXPECT_FALSE(handles[1].isLit);
    EXPECT_EQ(handles[2].point, (EQGraphPoint{0.0, 100.0}));
    EXPECT_TRUE(eqgraph::parametricHandles({}, 300.0, 100.0).empty());
}

TEST(EQGraphGeometry, NoPointsDrawNoCurveAndNoFill)
{
    EXPECT_TRUE(eqgraph::curvePath({}, 300.0).empty());
    EXPECT_TRUE(eqgraph::fillPath({}, 300.0, 100.0).empty());
}

TEST(EQGraphGeometry, OnePointDrawsAHorizontalLineAcrossTheArea)
{
    const std::vector<EQGraphHandle> handles = {{{120.0, 30.0}, true}};
    EXPECT_EQ(eqgraph::curvePath(handles, 300.0),
              (std::vector<EQPathElement>{move(0, 30), line(120, 30), line(300, 30)}));
    EXPECT_EQ(eqgraph::fillPath(handles, 300.0, 100.0),
              (std::vector<EQPathElement>{move(0, 100), line(0, 30), line(120, 30), line(300, 30), line(300, 100),
                                          {Kind::close, {}, {}, {}}}));
}

TEST(EQGraphGeometry, CurveJoinsPointsInFrequencyOrderWithMidpointControls)
{
    // List order: 200, 20, 200 again (same x keeps list order), 60.
    const std::vector<EQGraphHandle> handles = {
        {{200.0, 10.0}, true}, {{20.0, 50.0}, true}, {{200.0, 90.0}, false}, {{60.0, 70.0}, true}};
    const std::vector<EQPathElement> expected = {
        move(0, 50),
        line(20, 50),
        cubic({60, 70}, {40, 50}, {40, 70}),
        cubic({200, 10}, {130, 70}, {130, 10}),
        cubic({200, 90}, {200, 10}, {200, 90}),
        line(300, 90),
    };
    EXPECT_EQ(eqgraph::curvePath(handles, 300.0), expected);
    const auto fill = eqgraph::fillPath(handles, 300.0, 100.0);
    ASSERT_EQ(fill.size(), expected.size() + 3);
    EXPECT_EQ(fill.front(), move(0, 100));
    EXPECT_EQ(fill[1], line(0, 50));
    EXPECT_EQ(std::vector<EQPathElement>(fill.begin() + 2, fill.end() - 2),
              std::vector<EQPathElement>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(fill[fill.size() - 2], line(300, 100));
    EXPECT_EQ(fill.back().kind, Kind::close);
}
