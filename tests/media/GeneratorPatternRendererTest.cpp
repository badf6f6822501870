#include "media/GeneratorPatternRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using tv::media::GeneratorPatternRenderer;
using tv::media::parseHexColor;
using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::model::GeneratorPatternType;

namespace {

struct Rgba {
    int r, g, b, a;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Pixel (x, y) of a BGRA8 buffer, y counted from the top row.
Rgba pixelAt(const PixelBuffer& buffer, int x, int y)
{
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[2], p[1], p[0], p[3]};
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 1)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual << " expected " << expected;
}

struct Probe {
    int x;
    int y;
    Rgba expected;
    int tolerance = 1;
};

std::shared_ptr<PixelBuffer> render(const char* name, int w, int h, bool animated = false, double time = 0,
                                    std::optional<QString> color = std::nullopt)
{
    auto buffer = GeneratorPatternRenderer::renderNamedPixelBuffer(QString::fromLatin1(name), color, w, h, animated,
                                                                   time);
    EXPECT_TRUE(buffer) << name;
    return buffer;
}

void expectProbes(const char* name, int w, int h, std::initializer_list<Probe> probes, bool animated = false,
                  double time = 0, std::optional<QString> color = std::nullopt)
{
    SCOPED_TRACE(name);
    const auto buffer = render(name, w, h, animated, time, color);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->format(), PixelFormat::bgra8);
    ASSERT_EQ(buffer->width(), w);
    ASSERT_EQ(buffer->height(), h);
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixelAt(*buffer, p.x, p.y), p.expected, p.tolerance)) << "at " << p.x << ", " << p.y;
}

bool sameBuffers(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

}  // namespace

TEST(GeneratorPatternRenderer, SmpteBarsHaveTheirThreeBandsTopToBottom)
{
    // 700 x 360: slots of 100 pixels; top band rows 0-239, middle 240-269,
    // bottom 270-359.
    expectProbes("smpte_bars", 700, 360,
                 {
                     {50, 60, {191, 191, 191, 255}},  {150, 60, {191, 191, 0, 255}}, {250, 60, {0, 191, 191, 255}},
                     {350, 60, {0, 191, 0, 255}},     {450, 60, {191, 0, 191, 255}}, {550, 60, {191, 0, 0, 255}},
                     {650, 60, {0, 0, 191, 255}},     {650, 235, {0, 0, 191, 255}},
                     {50, 255, {0, 0, 191, 255}},     {150, 255, {18, 18, 18, 255}}, {250, 255, {191, 0, 191, 255}},
                     {350, 255, {18, 18, 18, 255}},   {450, 255, {0, 191, 191, 255}}, {650, 255, {191, 191, 191, 255}},
                     {80, 330, {0, 33, 71, 255}},     {250, 330, {255, 255, 255, 255}}, {420, 330, {66, 0, 112, 255}},
                     {520, 330, {18, 18, 18, 255}},   {550, 330, {8, 8, 8, 255}},    {583, 330, {18, 18, 18, 255}},
                     {616, 330, {28, 28, 28, 255}},   {680, 330, {18, 18, 18, 255}},
                 });
}

TEST(GeneratorPatternRenderer, EbuAndFallbackBars)
{
    expectProbes("ebu_bars", 800, 100,
                 {{50, 50, kWhite}, {150, 50, {255, 255, 0, 255}}, {250, 50, {0, 255, 255, 255}},
                  {350, 50, {0, 255, 0, 255}}, {450, 50, {255, 0, 255, 255}}, {550, 50, {255, 0, 0, 255}},
                  {650, 50, {0, 0, 255, 255}}, {750, 50, kBlack}, {799, 0, kBlack}});
    // Names compare exactly: lower-case "smpte" is not an alias.
    for (const char* name : {"smpte", "", "no such pattern"})
        expectProbes(name, 700, 100,
                     {{50, 10, kWhite}, {150, 90, {255, 255, 0, 255}}, {250, 50, {0, 255, 255, 255}},
                      {350, 50, {0, 255, 0, 255}}, {450, 50, {255, 0, 255, 255}}, {550, 50, {255, 0, 0, 255}},
                      {699, 50, {0, 0, 255, 255}}});
}

TEST(GeneratorPatternRenderer, AribBarsHaveWhiteBlockOnBlackAtTheTop)
{
    // 700 x 400: bars on rows 100-399, the black strip with its white block above.
    expectProbes("ARIBBars", 700, 400,
                 {{50, 300, {191, 191, 191, 255}}, {650, 300, {0, 0, 191, 255}}, {50, 50, kBlack},
                  {250, 50, kWhite}, {450, 50, kWhite}, {550, 50, kBlack}});
}

TEST(GeneratorPatternRenderer, AliasesDrawTheSamePicture)
{
    const std::pair<const char*, const char*> aliases[] = {
        {"SMPTE", "smpte_bars"},     {"ColorBars", "smpte_bars"},   {"EBUBars", "ebu_bars"},
        {"Grid", "alignment_grid"},  {"Checkerboard", "checkerboard"}, {"Gradient", "luminance_ramp"},
        {"Multiburst", "LinesV"},    {"BlackField", "solid_black"}, {"WhiteField", "solid_white"},
    };
    for (const auto& [alias, canonical] : aliases) {
        const auto a = render(alias, 320, 180);
        const auto b = render(canonical, 320, 180);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(sameBuffers(*a, *b)) << alias;
    }
    // And the fallback is something else than each real pattern.
    const auto fallback = render("unknown", 320, 180);
    const auto smpte = render("SMPTE", 320, 180);
    ASSERT_TRUE(fallback && smpte);
    EXPECT_FALSE(sameBuffers(*fallback, *smpte));
}

TEST(GeneratorPatternRenderer, AlignmentGridLinesCrossAndCircle)
{
    // 1600 x 900: grid every 100 pixels, centre (800, 450).
    const auto buffer = render("alignment_grid", 1600, 900);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(near(pixelAt(*buffer, 50, 50), {15, 18, 23, 255}));
    EXPECT_TRUE(near(pixelAt(*buffer, 250, 150), {15, 18, 23, 255}));
    const Rgba gridLine = pixelAt(*buffer, 500, 250);
    EXPECT_GT(gridLine.b, 40) << gridLine;
    const Rgba horizontalGridLine = pixelAt(*buffer, 250, 400);
    EXPECT_GT(horizontalGridLine.b, 40) << horizontalGridLine;
    EXPECT_TRUE(near(pixelAt(*buffer, 250, 450), {243, 243, 243, 255}, 3));  // centre cross
    EXPECT_TRUE(near(pixelAt(*buffer, 800, 150), {243, 243, 243, 255}, 3));
    // The red circle of radius 180 at 45 degrees.
    const Rgba onRedCircle = pixelAt(*buffer, 927, 322);
    EXPECT_GT(onRedCircle.r, 150) << onRedCircle;
    EXPECT_LT(onRedCircle.g, 120) << onRedCircle;
    // The cyan 5 % frame: its left edge at x = 80.
    const Rgba frame = pixelAt(*buffer, 80, 250);
    EXPECT_GT(frame.b, 150) << frame;
    EXPECT_LT(frame.r, 40) << frame;
}

TEST(GeneratorPatternRenderer, AlignmentGridDashesAreSixOnFourOff)
{
    // 1600 x 900: the dashed 10 % frame's top edge runs along y = 90 from
    // x = 160; with a 2-pixel pen the dash lengths must stay 6 and 4 pixels,
    // not 6 and 4 pen widths.
    const auto buffer = render("alignment_grid", 1600, 900);
    ASSERT_TRUE(buffer);
    int transitions = 0;
    bool previousOn = false;
    for (int x = 170; x < 270; ++x) {
        const Rgba p = pixelAt(*buffer, x, 810);
        const bool on = p.r > 120;
        if (x > 170 && on != previousOn)
            ++transitions;
        previousOn = on;
    }
    // 100 pixels of a 10-pixel period: about 20 transitions (40 or 10 when the
    // lengths are scaled by the pen width).
    EXPECT_GE(transitions, 17);
    EXPECT_LE(transitions, 22);
}

TEST(GeneratorPatternRenderer, CheckerboardStartsWhiteAtBottomLeftAndInvertsEveryHalfSecond)
{
    // 1600 x 900: 100 x 100 cells; bottom-left cell (row 0, column 0) is white.
    const std::initializer_list<Probe> normal = {{50, 850, kWhite}, {150, 850, kBlack}, {50, 750, kBlack},
                                                 {150, 750, kWhite}, {1550, 850, kBlack}, {1550, 10, kBlack}};
    const std::initializer_list<Probe> inverted = {{50, 850, kBlack}, {150, 850, kWhite}, {50, 750, kWhite},
                                                   {150, 750, kBlack}, {1550, 850, kWhite}, {1550, 10, kWhite}};
    expectProbes("checkerboard", 1600, 900, normal);
    expectProbes("checkerboard", 1600, 900, normal, true, 0.25);
    expectProbes("checkerboard", 1600, 900, inverted, true, 0.75);
    expectProbes("checkerboard", 1600, 900, normal, true, 1.2);
    // Not animated, the time does not matter.
    expectProbes("checkerboard", 1600, 900, normal, false, 0.75);
}

TEST(GeneratorPatternRenderer, LuminanceRampAboveTenSteps)
{
    // 1000 x 500: the ramp fills rows 0-349, the steps rows 350-499.
    expectProbes("luminance_ramp", 1000, 500,
                 {{1, 100, kBlack, 2}, {500, 100, {128, 128, 128, 255}, 2}, {998, 100, kWhite, 2},
                  {250, 100, {64, 64, 64, 255}, 2}, {50, 450, kBlack}, {150, 450, {28, 28, 28, 255}},
                  {450, 450, {113, 113, 113, 255}}, {950, 450, kWhite}});
    // Animated at phase 0.5 the grey stop moves to the left end.
    const auto moved = render("luminance_ramp", 1000, 500, true, 0.5 / 0.3);
    ASSERT_TRUE(moved);
    EXPECT_GT(pixelAt(*moved, 250, 100).r, 150);
}

TEST(GeneratorPatternRenderer, LinesAndStaircase)
{
    const Rgba stripe{204, 204, 204, 255};
    expectProbes("LinesV", 2400, 100, {{50, 50, stripe}, {150, 50, kBlack}, {250, 50, stripe}, {2350, 50, kBlack}});
    // Horizontal stripes start at the bottom edge.
    expectProbes("LinesH", 100, 1600, {{50, 1550, stripe}, {50, 1450, kBlack}, {50, 1350, stripe}, {50, 50, kBlack}});
    // Animated at phase 0.25 the stripes move by half a stripe.
    expectProbes("LinesV", 2400, 100, {{25, 50, kBlack}, {75, 50, stripe}, {125, 50, stripe}, {175, 50, kBlack}},
                 true, 0.25 / 0.3);
    expectProbes("Staircase", 1000, 10,
                 {{50, 5, kBlack}, {150, 5, {28, 28, 28, 255}}, {550, 5, {142, 142, 142, 255}}, {950, 5, kWhite}});
}

TEST(GeneratorPatternRenderer, CrosshairAndSafeArea)
{
    expectProbes("Crosshair", 1000, 500,
                 {{20, 20, {13, 13, 13, 255}}, {300, 250, {243, 243, 243, 255}, 2}, {500, 100, {243, 243, 243, 255}, 2}});
    expectProbes("SafeArea", 1000, 500,
                 {{0, 170, kWhite}, {1, 170, kWhite}, {5, 170, kBlack}, {998, 170, kWhite}, {300, 0, kWhite},
                  {300, 5, kBlack}});
}

TEST(GeneratorPatternRenderer, PlugeBlocksBelowAndBarsAbove)
{
    // 900 x 1000: blocks on rows 600-999, the band on rows 70-519.
    expectProbes("PLUGE", 900, 1000,
                 {{150, 800, kWhite}, {450, 800, {128, 128, 128, 255}}, {750, 800, {191, 191, 191, 255}},
                  {350, 300, {5, 5, 5, 255}}, {420, 300, kBlack}, {500, 300, {15, 15, 15, 255}},
                  {100, 300, kBlack}, {450, 560, kBlack}, {450, 20, kBlack}});
}

TEST(GeneratorPatternRenderer, CirclesMixAdditivelyAndSubtractively)
{
    // 1000 x 1000: circles of radius 320 centred 160 from the middle; the red
    // one sits below the middle, green to the upper right, blue upper left.
    expectProbes("RGBCircles", 1000, 1000,
                 {{500, 500, kWhite}, {500, 950, {255, 0, 0, 255}}, {890, 275, {0, 255, 0, 255}},
                  {110, 275, {0, 0, 255, 255}}, {0, 0, kBlack}, {999, 999, kBlack}});
    expectProbes("CMYCircles", 1000, 1000,
                 {{500, 500, kBlack}, {500, 950, {0, 255, 255, 255}}, {890, 275, {255, 0, 255, 255}},
                  {110, 275, {255, 255, 0, 255}}, {0, 0, kWhite}});
    // Animated, the circles turn by 0.8 rad per second: after pi / 1.6 s the
    // red circle has moved a quarter turn, to the right of the middle.
    expectProbes("RGBCircles", 1000, 1000, {{950, 500, {255, 0, 0, 255}}, {500, 950, kBlack}}, true,
                 std::numbers::pi / 1.6);
}

TEST(GeneratorPatternRenderer, ZonePlateRingsAlternate)
{
    // 600 x 600: ring width 424.26 / 30 = 14.14; the middle disc (n = 1) is black.
    expectProbes("ZonePlate", 600, 600,
                 {{300, 300, kBlack}, {320, 300, kWhite}, {335, 300, kBlack}, {300, 350, kWhite},
                  {576, 576, kWhite}, {0, 0, kBlack}});
}

// The zone plate is computed per pixel; the picture must be the one that
// thirty nested discs painted one over the other give, up to antialiasing.
TEST(GeneratorPatternRenderer, ZonePlateMatchesNestedDiscs)
{
    for (const double time : {0.0, 0.7, 2.1}) {
        const int w = 640, h = 360;
        const auto buffer = render("ZonePlate", w, h, false, time);
        ASSERT_TRUE(buffer);
        auto animated = render("ZonePlate", w, h, true, time);
        ASSERT_TRUE(animated);
        for (const bool isAnimated : {false, true}) {
            QImage reference(w, h, QImage::Format_ARGB32_Premultiplied);
            reference.fill(Qt::black);
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            const double ring = std::hypot(w / 2.0, h / 2.0) / 30;
            const double phase = std::fmod(time * 0.3, 1.0);
            const double offset = isAnimated ? 2 * phase * ring : 0;
            for (int n = 29; n >= 0; --n) {
                painter.setBrush(n % 2 == 0 ? Qt::white : Qt::black);
                const double r = std::max(offset + n * ring, 0.0);
                painter.drawEllipse(QPointF(w / 2.0, h / 2.0), r, r);
            }
            painter.end();
            const PixelBuffer& ours = isAnimated ? *animated : *buffer;
            int worst = 0;
            long long total = 0;
            int pixels = 0;
            // Skip the progress strip the animation draws near the top.
            for (int y = isAnimated ? 80 : 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int difference = std::abs(pixelAt(ours, x, y).r - qRed(reference.pixel(x, y)));
                    worst = std::max(worst, difference);
                    total += difference;
                    ++pixels;
                }
            // Edge pixels may differ in their antialiasing, nothing more.
            EXPECT_LE(worst, 100) << "time " << time << (isAnimated ? " animated" : "");
            EXPECT_LT(double(total) / pixels, 1.0) << "time " << time << (isAnimated ? " animated" : "");
        }
    }
}

TEST(GeneratorPatternRenderer, BowtieTrianglesAndTicks)
{
    // 1000 x 500: ticks every 50 pixels across the middle, 80 pixels tall.
    expectProbes("Bowtie", 1000, 500,
                 {{100, 250, {0, 204, 0, 255}}, {900, 250, {0, 204, 0, 255}}, {500, 50, kBlack},
                  {549, 230, {255, 0, 0, 255}}, {250, 270, {255, 0, 0, 255}}, {525, 230, kBlack},
                  {549, 300, kBlack}});
}

TEST(GeneratorPatternRenderer, NoiseIsAFixedPatternUnlessAnimated)
{
    // 640 x 360: 10 x 10 cells; cell (row i, column j) from the bottom left
    // holds ((17 i + 31 j) mod 100) / 100.
    expectProbes("VideoNoise", 640, 360,
                 {{5, 355, kBlack}, {15, 355, {79, 79, 79, 255}}, {5, 345, {43, 43, 43, 255}},
                  {25, 335, {245, 245, 245, 255}}});
    const auto a = render("VideoNoise", 640, 360, true, 1.0);
    const auto b = render("VideoNoise", 640, 360, true, 1.0);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(sameBuffers(*a, *b));
}

TEST(GeneratorPatternRenderer, SolidsFillTheFrame)
{
    struct Case {
        const char* name;
        std::optional<QString> color;
        Rgba expected;
    };
    const Case cases[] = {
        {"solid_black", std::nullopt, kBlack},
        {"BlackField", std::nullopt, kBlack},
        {"solid_white", std::nullopt, kWhite},
        {"WhiteField", std::nullopt, kWhite},
        {"RedField", std::nullopt, {255, 0, 0, 255}},
        {"GreenField", std::nullopt, {0, 255, 0, 255}},
        {"BlueField", std::nullopt, {0, 0, 255, 255}},
        {"YellowField", std::nullopt, {255, 255, 0, 255}},
        {"solid_color", QStringLiteral("#ff8000"), {255, 128, 0, 255}},
        {"solid_color", QStringLiteral("00ff00"), {0, 255, 0, 255}},
        {"solid_color", QStringLiteral("#12345"), {38, 140, 242, 255}},
        {"solid_color", std::nullopt, {38, 140, 242, 255}},
        // Translucent colours land premultiplied in the buffer.
        {"solid_color", QStringLiteral(" 80FF0080 \n"), {64, 128, 0, 128}},
    };
    for (const Case& c : cases)
        expectProbes(c.name, 33, 17, {{0, 0, c.expected}, {16, 8, c.expected}, {32, 16, c.expected}}, false, 0,
                     c.color);
}

TEST(GeneratorPatternRenderer, ParsesHexColors)
{
    struct Case {
        std::optional<QString> text;
        std::optional<std::array<int, 4>> rgba;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(" \t\n"), std::nullopt},
        {QStringLiteral("#ff8000"), std::array{255, 128, 0, 255}},
        {QStringLiteral("FF8000"), std::array{255, 128, 0, 255}},
        {QStringLiteral(" 80FF0080 \n"), std::array{128, 255, 0, 128}},
        {QStringLiteral("#12345"), std::nullopt},
        {QStringLiteral("#1234567"), std::nullopt},
        {QStringLiteral("#123456789"), std::nullopt},
        {QStringLiteral("##123456"), std::nullopt},
        {QStringLiteral("GGGGGG"), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        // Like a number scanner, only the leading hex digits count; the
        // length rule looks at the whole text.
        {QStringLiteral("12345G"), std::array{1, 35, 69, 255}},
        {QStringLiteral("# 12345"), std::array{1, 35, 69, 255}},
        {QStringLiteral("0x12ab"), std::array{0, 18, 171, 255}},
    };
    for (const Case& c : cases) {
        const auto color = parseHexColor(c.text);
        SCOPED_TRACE(c.text ? c.text->toStdString() : "(absent)");
        ASSERT_EQ(color.has_value(), c.rgba.has_value());
        if (color) {
            EXPECT_EQ((std::array{color->red(), color->green(), color->blue(), color->alpha()}), *c.rgba);
        }
    }
    const auto exact = parseHexColor(QStringLiteral("#ff8000"));
    ASSERT_TRUE(exact);
    EXPECT_NEAR(exact->greenF(), 0.502, 0.001);
}

TEST(GeneratorPatternRenderer, AnimationOverlays)
{
    // Time 10 s: phase 0; the progress block sits at the left edge of the
    // strip on rows 15-54 (1000 x 500), the sweep band just off the left.
    expectProbes("Staircase", 1000, 500,
                 {{30, 35, kWhite}, {30, 17, {0, 0, 0, 255}, 1}, {100, 35, {4, 4, 4, 255}, 2},
                  {100, 300, {28, 28, 28, 255}}, {950, 35, {38, 38, 38, 255}, 2}},
                 true, 10.0);
    expectProbes("RedField", 1000, 500, {{0, 250, {255, 0, 0, 255}}, {500, 250, {255, 0, 0, 255}}}, true, 10.0);
    // Phase 0.5: the band covers x = 425-575.
    expectProbes("RedField", 1000, 500, {{500, 250, {255, 38, 38, 255}, 2}, {300, 250, {255, 0, 0, 255}}}, true,
                 0.5 / 0.3);
    expectProbes("WhiteField", 1000, 500, {{500, 250, {224, 224, 224, 255}, 2}, {300, 250, kWhite}}, true, 0.5 / 0.3);
    expectProbes("solid_color", 1000, 500, {{500, 20, {71, 157, 244, 255}, 2}}, true, 0.5 / 0.3);
    // Phase 0.5 on a grid name: a ring of radius half the half-diagonal
    // (559 / 2 = 280) at half opacity over the black of the bowtie.
    const auto ring = render("Bowtie", 1000, 500, true, 0.5 / 0.3);
    ASSERT_TRUE(ring);
    // Right of the middle at (780, 250) the green triangle lies under the ring.
    const Rgba right = pixelAt(*ring, 780, 250);
    EXPECT_GT(right.b, 80) << right;
    EXPECT_LT(right.r, 20) << right;
    const auto still = render("Bowtie", 1000, 500, false, 0.5 / 0.3);
    ASSERT_TRUE(still);
    EXPECT_TRUE(near(pixelAt(*still, 780, 250), {0, 204, 0, 255}));
}

TEST(GeneratorPatternRenderer, RefusesSizesItCannotDraw)
{
    EXPECT_EQ(GeneratorPatternRenderer::renderPixelBuffer(GeneratorPatternType::colorBarsSMPTE, std::nullopt, 0, 10,
                                                          false, 0),
              nullptr);
    EXPECT_EQ(GeneratorPatternRenderer::renderPixelBuffer(GeneratorPatternType::colorBarsSMPTE, std::nullopt, 10, -1,
                                                          false, 0),
              nullptr);
    EXPECT_EQ(GeneratorPatternRenderer::renderNamedPixelBuffer(u"Grid", std::nullopt, 40000, 10, false, 0), nullptr);
    EXPECT_TRUE(GeneratorPatternRenderer::thumbnail(GeneratorPatternType::solidBlack, std::nullopt, 0, 10).isNull());
    auto half = PixelBuffer::create(8, 8, PixelFormat::rgba16f);
    ASSERT_TRUE(half);
    EXPECT_FALSE(GeneratorPatternRenderer::drawIntoBuffer(u"Grid", std::nullopt, *half, false, 0));
}

TEST(GeneratorPatternRenderer, EveryPatternDrawsAtOddSizesAndAnyTime)
{
    const char* names[] = {"smpte_bars", "ebu_bars",   "ARIBBars",   "alignment_grid", "checkerboard",
                           "luminance_ramp", "LinesV", "LinesH",     "Crosshair",      "SafeArea",
                           "Staircase",  "PLUGE",      "RGBCircles", "CMYCircles",     "ZonePlate",
                           "Bowtie",     "VideoNoise", "solid_color", "nothing"};
    for (const char* name : names)
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 1000}, std::pair{997, 2}})
            for (const double t : {-3.3, 0.0, 1e12, std::nan("")}) {
                auto buffer = render(name, w, h, true, t);
                EXPECT_TRUE(buffer) << name << " " << w << "x" << h << " t=" << t;
            }
}

TEST(GeneratorPatternRenderer, RendersByTypeAndAsThumbnail)
{
    const auto buffer = GeneratorPatternRenderer::renderPixelBuffer(GeneratorPatternType::colorBarsEBU, std::nullopt,
                                                                    800, 100, false, 0);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(near(pixelAt(*buffer, 750, 50), kBlack));
    EXPECT_TRUE(near(pixelAt(*buffer, 150, 50), {255, 255, 0, 255}));

    const QImage thumb = GeneratorPatternRenderer::thumbnail(GeneratorPatternType::solidColor, std::nullopt, 64, 36);
    ASSERT_EQ(thumb.size(), QSize(64, 36));
    const QRgb c = thumb.pixel(10, 10);
    EXPECT_EQ(qRed(c), 38);
    EXPECT_EQ(qGreen(c), 140);
    EXPECT_EQ(qBlue(c), 242);
    const QImage bars = GeneratorPatternRenderer::thumbnail(GeneratorPatternType::colorBarsSMPTE, std::nullopt, 70, 36);
    EXPECT_EQ(qBlue(bars.pixel(65, 2)), 191);  // top right is the 75 % blue bar
}
