// The stage region renderer on a real OpenGL device of its own (a second
// device beside the frame bus's): its pictures match a CPU reference worked
// out here from the same formulas (perspective keystone, fit, orientation,
// slice, edge blend, blending over clear), for BGRA and half-float
// canvases; it reads a canvas written in the bus's context; overlapping
// blended outputs add up to the canvas; every render completes exactly
// once, with none when it fails; its pools are evicted least recently used
// first. Needs a display with OpenGL 3.3 core (scripts/test-env.sh);
// skipped otherwise.

#include "compositor/EdgeBlendCurve.h"
#include "compositor/GpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "compositor/QuadHomography.h"
#include "compositor/StageRegionPartition.h"
#include "compositor/StageRegionProgram.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/StageRegionUniforms.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/TextureCache.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"

#include "GpuTestEvaluator.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tv::compositor {
namespace {

using namespace test::pictures;
using media::PixelFormat;
using model::CanvasDisplayConfig;

// Levels of 255 the GL picture may differ from the reference by: GL
// filters with fixed-point weights and blends 8-bit targets in fixed point.
constexpr double kStageRegionRendererTolerance = 3.0;

// Records the calls of a region completion. Any thread.
class RegionProbe {
public:
    // Counts the call and keeps its output under the lock, then notifies after the lock is
    // released so a woken waiter need not block on it; a second call would overwrite the output,
    // which calls() reveals.
    void operator()(std::optional<RegionOutput> output)
    {
        {
            std::lock_guard guard(lock_);
            ++calls_;
            output_ = std::move(output);
        }
        called_.notify_all();
    }
    // Returns false when the timeout passes with no call; the predicate also covers a call made
    // before the wait began, and spurious wakeups.
    [[nodiscard]] bool waitForCall(std::chrono::seconds timeout = tv::test::gpu::kCompletionWait)
    {
        std::unique_lock guard(lock_);
        return called_.wait_for(guard, timeout, [this] { return calls_ > 0; });
    }
    [[nodiscard]] int calls() const
    {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Returns a copy taken under the lock, since the completion may run on another thread.
    [[nodiscard]] std::optional<RegionOutput> output() const
    {
        std::lock_guard guard(lock_);
        return output_;
    }

private:
    // Mutable so that the const accessors can lock it.
    mutable std::mutex lock_;
    std::condition_variable called_;
    int calls_ = 0;
    std::optional<RegionOutput> output_;
};

// The renderer's own device, made on the main thread after the bus's.
std::shared_ptr<platform::GpuDevice> regionDevice()
{
    // Made once, on first use, and only after the bus's shared device exists; it stays null when
    // that device is missing or creation fails, which makes every test using
    // TV_REQUIRE_REGION_DEVICE skip. The language makes this static initialisation thread-safe.
    static const std::shared_ptr<platform::GpuDevice> device = []() -> std::shared_ptr<platform::GpuDevice> {
        if (!test::gpu::sharedDevice())
            return nullptr;
        auto made = platform::GpuDevice::create();
        if (!made)
            return nullptr;
        test::gpu::pauseLeakChecksOnGpuThread(**made);
        return *made;
    }();
    return device;
}

StageRegionRenderer& sharedRenderer()
{
    // One renderer for the tests that share it, built on first use; it is given a null device when
    // none could be made.
    static StageRegionRenderer renderer(regionDevice());
    return renderer;
}

// Must come first in a test body, because GTEST_SKIP returns from the test.
#define TV_REQUIRE_REGION_DEVICE()                                          \
    if (!regionDevice())                                                    \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

// The canvas as the bus hands it on: a texture entry of the bus's cache,
// uploaded by the bus's device, so the region pass reads what another
// context wrote.
std::shared_ptr<media::TextureCacheEntry> canvasEntry(const std::shared_ptr<media::PixelBuffer>& canvas)
{
    std::shared_ptr<media::TextureCacheEntry> entry = media::FrameBus::shared().makeTexture(canvas);
    // A null entry is returned as it is, before any upload is tried.
    if (!entry)
        return nullptr;
    // The upload runs on a command buffer of the bus's device and is waited for, so the texture is
    // written in that context before the region device samples it.
    auto commands = test::gpu::sharedDevice()->makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("canvas upload"),
                     [entry](platform::GpuContext& context) { return entry->prepareForSampling(context); });
    commands->commit();
    commands->waitUntilCompleted();
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void;
    // the entry is still returned and the caller's later checks fail.
    EXPECT_TRUE(commands->succeeded()) << commands->error().toStdString();
    return entry;
}

// Renders one region and blocks until it completes; the fixed timestamp 12.5 is what the picture
// test expects on the output.
std::optional<RegionOutput> render(StageRegionRenderer& renderer, const CanvasDisplayConfig& display,
                                   const std::shared_ptr<media::TextureCacheEntry>& canvas,
                                   EdgeBlendCurve curve = {})
{
    RegionProbe probe;
    // std::ref hands the renderer a reference, so its call reaches this probe; lift, gamma and
    // exponent come from the curve.
    renderer.renderRegion(display, canvas, std::ref(probe), curve.lift, curve.gamma, curve.exponent, 12.5);
    // A pass that never completes is a failure of its own, and nullopt lets the caller's ASSERT
    // stop the test.
    if (!probe.waitForCall()) {
        ADD_FAILURE() << "the region pass never completed";
        return std::nullopt;
    }
    return probe.output();
}

// ---- the CPU reference ----

struct Colour {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0...1
};

// Reads one canvas texel with the coordinate clamped to the edge, as GL's clamp-to-edge wrap does,
// and scales each channel from 0–255 to 0–1.
Colour texel(const media::PixelBuffer& canvas, int x, int y)
{
    const Pixel p = pixelAt(canvas, std::clamp(x, 0, canvas.width() - 1), std::clamp(y, 0, canvas.height() - 1));
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// GL's bilinear filter with clamping to the edge; row 0 is the top.
Colour bilinear(const media::PixelBuffer& canvas, double u, double v)
{
    // Texel centres sit at half-integers, so half a texel is taken off: with width 48 and u = 0.5,
    // fx = 23.5, x0 = 23 and ax = 0.5, an even mix of columns 23 and 24.
    const double fx = u * canvas.width() - 0.5;
    const double fy = v * canvas.height() - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0;
    const double ay = fy - y0;
    const Colour c00 = texel(canvas, x0, y0), c10 = texel(canvas, x0 + 1, y0);
    const Colour c01 = texel(canvas, x0, y0 + 1), c11 = texel(canvas, x0 + 1, y0 + 1);
    // Applies the same two-by-two weights to whichever channel the member pointer names.
    const auto mix = [&](double Colour::*channel) {
        return (1 - ay) * ((1 - ax) * c00.*channel + ax * c10.*channel)
               + ay * ((1 - ax) * c01.*channel + ax * c11.*channel);
    };
    return {mix(&Colour::r), mix(&Colour::g), mix(&Colour::b), mix(&Colour::a)};
}

struct ReferenceSample {
    bool shown = false;  // inside the quad, the fitted slice and the canvas
    Colour colour;
};

// The output point (X, Y) (fractions, origin top left): the keystone's
// inverse gives the output texture coordinate (s, t); then fit, the turn
// about the centre (clockwise for positive angles, y down), the slice;
// the canvas sample is weighed by the edge blend and, blended over clear
// with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), stays the weighted premultiplied
// sample.
ReferenceSample referenceAt(const StageRegionUniforms& u, const media::PixelBuffer& canvas, double X, double Y)
{
    // Built from the eight coefficients the renderer uploads, so the reference inverts the same
    // keystone.
    const QuadHomography keystone{u.homography11, u.homography12, u.homography13, u.homography21,
                                  u.homography22, u.homography23, u.homography31, u.homography32};
    const std::optional<QPointF> st = keystone.inverseMap({X, Y});
    // An output point the keystone cannot invert shows nothing, which the default sample (not
    // shown, all zero) stands for.
    if (!st)
        return {};
    const double s = st->x(), t = st->y();
    const auto inUnit = [](double x, double y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; };
    // Only points inside the unit square of output texture coordinates lie within the quad.
    if (!inUnit(s, t))
        return {};
    // Fit scale and offset, then centred on the origin so that the turn is about the picture's
    // centre.
    const double fx = s * u.fitScaleX + u.fitOffsetX - 0.5;
    const double fy = t * u.fitScaleY + u.fitOffsetY - 0.5;
    // The same rotation as the shader's: at 90 degrees cos is 0 and sin is 1, so tx = fy + 0.5 and
    // ty = 0.5 − fx.
    const double tx = u.orientationCos * fx + u.orientationSin * fy + 0.5;
    const double ty = -u.orientationSin * fx + u.orientationCos * fy + 0.5;
    // The turned point is mapped into the slice; it must lie inside both the turned square and the
    // canvas to be shown.
    const double cx = u.sliceOriginX + tx * u.sliceWidth;
    const double cy = u.sliceOriginY + ty * u.sliceHeight;
    // Both tests use inclusive bounds, so a point exactly on the slice's edge still counts as
    // shown.
    if (!inUnit(tx, ty) || !inUnit(cx, cy))
        return {};
    const Colour sample = bilinear(canvas, cx, cy);
    // The weight at (s, t) from the four zone widths; multiplying the premultiplied sample by it
    // matches what the GL blend leaves over clear.
    const double w = u.blendCurve().weightAt(s, t, u.blendLeft, u.blendRight, u.blendTop, u.blendBottom);
    return {true, {sample.r * w, sample.g * w, sample.b * w, sample.a * w}};
}

// Points about a pixel centre, in pixels.
constexpr std::pair<double, double> kAround[] = {{-0.34, -0.34}, {0.34, -0.34}, {-0.34, 0.34}, {0.34, 0.34}};

// The worst channel difference found, where it was, and how many pixels took part.
struct Comparison {
    double largestDifference = 0;
    int compared = 0;
    int worstX = -1, worstY = -1;
};

// Compares every output pixel whose centre is clearly inside or clearly
// outside what is shown (points a third of a pixel around it agree), so
// that rasterisation ties on the quad's and the slice's edges do not count.
Comparison compareWithReference(const media::PixelBuffer& output, const StageRegionUniforms& u,
                                const media::PixelBuffer& canvas)
{
    Comparison result;
    // Doubles, so the centre fractions divide in floating point.
    const double w = output.width(), h = output.height();
    for (int y = 0; y < output.height(); ++y) {
        for (int x = 0; x < output.width(); ++x) {
            // The reference at the pixel centre; the four points around it decide whether this
            // pixel is counted at all.
            const ReferenceSample centre = referenceAt(u, canvas, (x + 0.5) / w, (y + 0.5) / h);
            bool clear = true;
            for (const auto& [dx, dy] : kAround)
                clear = clear && referenceAt(u, canvas, (x + 0.5 + dx) / w, (y + 0.5 + dy) / h).shown == centre.shown;
            // One disagreeing point marks the pixel as lying on an edge, and it is skipped.
            if (!clear)
                continue;
            const Pixel got = pixelAt(output, x, y);
            // The reference in levels of 255, to compare with the 8-bit reading.
            const std::array<double, 4> want{centre.colour.r * 255, centre.colour.g * 255, centre.colour.b * 255,
                                             centre.colour.a * 255};
            for (std::size_t c = 0; c < 4; ++c) {
                const double difference = std::abs(got[c] - want[c]);
                // Only a strictly larger difference moves the worst position, so ties keep the
                // first one found.
                if (difference > result.largestDifference) {
                    result.largestDifference = difference;
                    result.worstX = x;
                    result.worstY = y;
                }
            }
            // Counts pixels, not channels.
            ++result.compared;
        }
    }
    return result;
}

// ---- pictures ----

struct PictureCase {
    // Names the case in failure output; the test names use the index instead.
    const char* what;
    int canvasWidth, canvasHeight;
    // The canvas's format, which the output must follow.
    PixelFormat format;
    std::function<void(CanvasDisplayConfig&)> edit;
    // The curve shape passed both to the renderer and to the reference; {} is the default curve.
    EdgeBlendCurve curve;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.what; }

class StageRegionPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(StageRegionPictures, MatchTheCpuReference)
{
    TV_REQUIRE_REGION_DEVICE();
    const PictureCase& c = GetParam();
    // A test card at the case's size and format is the canvas.
    const std::shared_ptr<media::PixelBuffer> canvas = testCard(c.canvasWidth, c.canvasHeight, c.format);
    CanvasDisplayConfig display;
    // A fresh id, so the output's regionID can be checked against it.
    display.id = QUuid::createUuid();
    c.edit(display);
    const std::optional<RegionOutput> output = render(sharedRenderer(), display, canvasEntry(canvas), c.curve);
    ASSERT_TRUE(output);
    // The output size the renderer takes from the display's resolution.
    const model::ResolutionSize size = StageRegionRenderer::regionSize(display);
    ASSERT_TRUE(output->pixelBuffer);
    EXPECT_EQ(output->regionID, display.id);
    EXPECT_EQ(output->width, size.width);
    EXPECT_EQ(output->height, size.height);
    EXPECT_EQ(output->pixelBuffer->width(), size.width);
    EXPECT_EQ(output->pixelBuffer->height(), size.height);
    EXPECT_EQ(output->pixelBuffer->format(), c.format) << "the output follows the canvas's format";
    // 12.5 is the timestamp that render() passes.
    EXPECT_EQ(output->timestamp, 12.5);
    // The reference's uniforms, from the same display, sizes and curve the renderer was given.
    const StageRegionUniforms u = StageRegionUniforms::make(display, canvas->width(), canvas->height(), size.width,
                                                            size.height, c.curve.lift, c.curve.gamma,
                                                            c.curve.exponent);
    const Comparison compared = compareWithReference(*output->pixelBuffer, u, *canvas);
    // Integer arithmetic: for 48 × 32 more than 1152 pixels must be compared, so a comparison that
    // skips most pixels as edges cannot pass.
    EXPECT_GT(compared.compared, size.width * size.height * 3 / 4) << "too few pixels away from the edges";
    EXPECT_LE(compared.largestDifference, kStageRegionRendererTolerance)
        << "worst at " << compared.worstX << "," << compared.worstY << ": got "
        << testing::PrintToString(pixelAt(*output->pixelBuffer, compared.worstX, compared.worstY));
}

// Test names are "case" plus the index, because the descriptions hold spaces, which gtest test
// names cannot.
INSTANTIATE_TEST_SUITE_P(
    Regions, StageRegionPictures,
    testing::Values(
        PictureCase{"whole canvas, same size", 48, 32, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) { d.resolution = QStringLiteral("48x32"); }, {}},
        PictureCase{"whole canvas, half-float", 48, 32, PixelFormat::rgba16f,
                    [](CanvasDisplayConfig& d) { d.resolution = QStringLiteral("48x32"); }, {}},
        PictureCase{"right half scaled up", 64, 32, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // The right half of a 64 × 32 canvas is 32 × 32, drawn into 50 × 40, so it
                        // is scaled up by different amounts across and down.
                        d.resolution = QStringLiteral("50x40");
                        d.sliceOriginX = 0.5;
                        d.sliceWidth = 0.5;
                    }, {}},
        PictureCase{"fit pillarboxes a narrow slice", 64, 48, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // A 32 × 36 slice of the 64 × 48 canvas in a 64 × 36 output with "fit",
                        // which per the case's name leaves bars at the sides.
                        d.resolution = QStringLiteral("64x36");
                        d.sliceOriginY = 0.25;
                        d.sliceHeight = 0.75;
                        d.sliceWidth = 0.5;
                        d.screenFitMode = QStringLiteral("fit");
                    }, {}},
        PictureCase{"fill crops", 64, 48, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // The whole 64 × 48 canvas into a 64 × 24 output with "fill", which per
                        // the case's name crops.
                        d.resolution = QStringLiteral("64x24");
                        d.screenFitMode = QStringLiteral("fill");
                    }, {}},
        PictureCase{"custom zoom", 40, 40, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        d.resolution = QStringLiteral("40x40");
                        // The custom scales stretch across by 2 and shrink down to 0.8.
                        d.screenFitMode = QStringLiteral("custom");
                        d.screenFitCustomScaleX = 2.0;
                        d.screenFitCustomScaleY = 0.8;
                    }, {}},
        PictureCase{"turned 90 degrees", 48, 32, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // A 48 × 32 canvas turned 90 degrees into a portrait 32 × 48 output.
                        d.resolution = QStringLiteral("32x48");
                        d.orientationDegrees = 90.0;
                    }, {}},
        PictureCase{"turned 30 degrees", 48, 48, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // At 30 degrees parts of the square fall outside the turned canvas, and
                        // those pixels must stay clear.
                        d.resolution = QStringLiteral("40x40");
                        d.orientationDegrees = 30.0;
                    }, {}},
        PictureCase{"keystone: narrowed top", 64, 48, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        d.resolution = QStringLiteral("64x48");
                        // Only the top corners move in; the keystone test further down checks the
                        // same shape pixel by pixel.
                        d.keystoneTLX = 0.1;
                        d.keystoneTRX = 0.9;
                    }, {}},
        PictureCase{"keystone: every corner", 64, 48, PixelFormat::rgba16f,
                    [](CanvasDisplayConfig& d) {
                        // Every corner moved, drawn from a half-float canvas.
                        d.resolution = QStringLiteral("60x44");
                        d.keystoneTLX = 0.05;
                        d.keystoneTLY = 0.1;
                        d.keystoneTRX = 0.97;
                        d.keystoneTRY = 0.02;
                        d.keystoneBLX = 0.12;
                        d.keystoneBLY = 0.93;
                        d.keystoneBRX = 0.8;
                        d.keystoneBRY = 1.0;
                    }, {}},
        PictureCase{"edge blend on four edges", 64, 48, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // Four zones of different widths.
                        d.resolution = QStringLiteral("64x48");
                        d.blendOverlapLeft = 16;
                        d.blendOverlapRight = 8;
                        d.blendOverlapTop = 12;
                        d.blendOverlapBottom = 6;
                    }, {}},
        PictureCase{"everything at once, shaped curve", 96, 64, PixelFormat::bgra8,
                    [](CanvasDisplayConfig& d) {
                        // Slice, fit, a negative turn, keystone and left and right blend all at
                        // once, with a shaped curve.
                        d.resolution = QStringLiteral("56x40");
                        d.sliceOriginX = 0.2;
                        d.sliceOriginY = 0.1;
                        d.sliceWidth = 0.6;
                        d.sliceHeight = 0.7;
                        d.screenFitMode = QStringLiteral("fit");
                        d.orientationDegrees = -12.0;
                        d.keystoneTLX = 0.08;
                        d.keystoneBRY = 0.9;
                        d.blendOverlapLeft = 12;
                        d.blendOverlapRight = 12;
                    },
                    EdgeBlendCurve{EdgeBlendCurve::kMidpoint, 0.05f, 2.2f, 1.8f}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return "case" + std::to_string(info.index); });

// ---- the program variants against the four-zone formula ----

// The region fragment shader with the four edge weights written out and
// multiplied left, right, top, bottom, each curve with both of its pows,
// drawn in one draw: the formula every variant, and every cut of a pass
// into an interior without zones and the rest, must draw bit for bit.
constexpr char kFourZoneFragment[] = R"glsl(#version 330 core
uniform sampler2D canvas;

uniform float sliceOriginX;
uniform float sliceOriginY;
uniform float sliceWidth;
uniform float sliceHeight;
uniform float blendLeft;
uniform float blendRight;
uniform float blendTop;
uniform float blendBottom;
uniform float blendMidpoint;
uniform float blendLift;
uniform float blendGamma;
uniform float blendExponent;
uniform float fitScaleX;
uniform float fitOffsetX;
uniform float fitScaleY;
uniform float fitOffsetY;
uniform float orientationCos;
uniform float orientationSin;

in vec2 outputCoordinate;
out vec4 colour;

bool inUnitSquare(vec2 p)
{
    return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

float positiveOrOne(float value)
{
    // NaN and infinity fail the first test or the second.
    return (value > 0.0 && value < 3.0e38) ? value : 1.0;
}

float curve(float x)
{
    float position = clamp(x, 0.0, 1.0);
    float middle = clamp(blendMidpoint, 0.0, 1.0);
    float power = positiveOrOne(blendExponent);
    float rise = position < 0.5 ? middle * pow(2.0 * position, power)
                                : 1.0 - (1.0 - middle) * pow(2.0 * (1.0 - position), power);
    float encoded = pow(max(rise, 0.0), 1.0 / positiveOrOne(blendGamma));
    float lift = clamp(blendLift, 0.0, 1.0);
    return lift + (1.0 - lift) * encoded;
}

float edgeWeight(float distance, float width)
{
    // Beyond the zone the curve is 1 (most of the picture: no pow there).
    return width > 0.0 && distance < width ? curve(distance / width) : 1.0;
}

void main()
{
    vec2 st = outputCoordinate;
    vec2 fitted = st * vec2(fitScaleX, fitScaleY) + vec2(fitOffsetX, fitOffsetY);
    vec2 d = fitted - 0.5;
    // Sampling turned by -angle shows the picture turned by +angle; with y
    // down, a positive turn is clockwise.
    vec2 turned = vec2(orientationCos * d.x + orientationSin * d.y, -orientationSin * d.x + orientationCos * d.y) + 0.5;
    vec2 onCanvas = vec2(sliceOriginX, sliceOriginY) + turned * vec2(sliceWidth, sliceHeight);
    if (!inUnitSquare(turned) || !inUnitSquare(onCanvas)) {
        colour = vec4(0.0);
        return;
    }
    vec4 texel = texture(canvas, onCanvas);
    float weight = edgeWeight(st.x, blendLeft) * edgeWeight(1.0 - st.x, blendRight) * edgeWeight(st.y, blendTop)
                   * edgeWeight(1.0 - st.y, blendBottom);
    vec3 straight = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
    colour = vec4(straight, texel.a * weight);
}
)glsl";

// `display`'s region of `canvas` drawn by the four-zone shader in a pass
// set up as the renderer's, read back.
std::shared_ptr<media::PixelBuffer> fourZonePicture(const StageRegionUniforms& uniforms, int width, int height,
                                                    const std::shared_ptr<media::TextureCacheEntry>& canvas)
{
    // The formula picture is 8-bit BGRA, the format of the target texture below.
    auto picture = media::PixelBuffer::create(width, height, PixelFormat::bgra8);
    // On the region device, the one the renderer draws with, so both pictures come from the same
    // GL implementation and can be compared bit for bit.
    auto commands = regionDevice()->makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("four-zone region"), [&](platform::GpuContext& context) -> model::Result<void> {
        // The renderer's own vertex program, so outputCoordinate reaches this fragment shader the
        // same way it reaches the renderer's.
        const model::Result<QByteArray> vertex =
            platform::GpuProgram::shaderSource(QLatin1String(StageRegionRenderer::kVertexProgram));
        if (!vertex)
            return vertex.failure();
        const model::Result<std::shared_ptr<platform::GpuProgram>> program = platform::GpuProgram::fromSource(
            context, *vertex, QByteArray(kFourZoneFragment), QStringLiteral("four-zone region"));
        if (!program)
            return program.failure();
        QOpenGLExtraFunctions& gl = context.gl;
        // The render target lives only in this job; it is read back before the lambda returns.
        platform::GpuTexture target(context.device.weak_from_this(), width, height,
                                    platform::GpuPixelFormat::bgra8Unorm);
        platform::GpuPassObjects objects;
        objects.make(context);
        // Puts the GL state back when the job is left, including by each early return below.
        const platform::GpuPassStateRestorer restore(context, 0);
        // Unit 0 is made active before the canvas is bound; the "canvas" sampler uniform is set to
        // unit 0 further down.
        gl.glActiveTexture(GL_TEXTURE0);
        if (model::Result<void> bound = target.bindAsRenderTarget(context); !bound)
            return bound;
        if (model::Result<void> sampled = canvas->prepareForSampling(context); !sampled)
            return sampled;
        // A sampler object bound to unit 0 takes the place of the texture's own sampling
        // parameters there.
        gl.glBindSampler(0, objects.sampler());
        platform::setPlainPassState(gl);
        // Cleared to transparent, so pixels the quad does not cover read back as zero.
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glEnable(GL_BLEND);
        gl.glBlendEquation(GL_FUNC_ADD);
        // Colour is weighted by the shader's alpha while alpha is added as it is, so the straight
        // colour the shader writes ends up premultiplied over clear.
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        (*program)->use(context);
        // Each value goes to the uniform of the same index in kNames; a name the program lacks
        // gets location −1, which glUniform1f ignores.
        const std::array<float, StageRegionUniforms::kCount> values = uniforms.values();
        for (std::size_t i = 0; i < values.size(); ++i)
            gl.glUniform1f(gl.glGetUniformLocation((*program)->name(), StageRegionUniforms::kNames[i]), values[i]);
        (*program)->setSampler(context, "canvas", 0);
        gl.glBindVertexArray(objects.vertexArray());
        // The whole pass in one draw of four strip vertices, with no split into an interior and
        // zones.
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The job's result is the read-back's, so a failed read fails the command buffer.
        return target.readBack(context, picture->data(), picture->bytesPerRow());
    });
    commands->commit();
    commands->waitUntilCompleted();
    // A failed command buffer is reported here, and null is returned for the caller's ASSERT.
    if (!commands->succeeded()) {
        ADD_FAILURE() << commands->error().toStdString();
        return nullptr;
    }
    return picture;
}

struct VariantCase {
    const char* name;
    std::optional<qint64> left, right, top, bottom;  // overlap pixels of a 720 x 405 output
    EdgeBlendCurve curve;
    // e.g. allFour is 1 × 3 + 1 = 4 and overlappingAcross 2 × 3 + 1 = 7; in these cases a pair of
    // zones that meets or overlaps (360 + 360 = 720 across) gives 2.
    int variant;  // HORIZONTAL_ZONES x 3 + VERTICAL_ZONES
    bool split;   // drawn as an interior without zones and the rest (StageRegionPartition.h)
};

void PrintTo(const VariantCase& tested, std::ostream* out)
{
    *out << tested.name;
}

class StageRegionVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(StageRegionVariants, DrawTheFourZoneFormulaBitForBit)
{
    TV_REQUIRE_REGION_DEVICE();
    const VariantCase& tested = GetParam();
    // Overlap widths in the cases are in pixels of this size.
    constexpr int kWidth = 720;
    constexpr int kHeight = 405;
    CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.resolution = QStringLiteral("%1x%2").arg(kWidth).arg(kHeight);
    // A fixed keystone moved at three corners, so every case goes through the inverse homography.
    display.keystoneTLX = 0.05;
    display.keystoneTRY = 0.04;
    display.keystoneBRX = 0.92;
    // The case's optionals are copied as they are; an empty one sets no overlap on that edge.
    display.blendOverlapLeft = tested.left;
    display.blendOverlapRight = tested.right;
    display.blendOverlapTop = tested.top;
    display.blendOverlapBottom = tested.bottom;
    // A 300 × 170 canvas, whose size does not divide into the output's, so every pixel is
    // filtered.
    const std::shared_ptr<media::PixelBuffer> canvas = testCard(300, 170);
    const std::shared_ptr<media::TextureCacheEntry> entry = canvasEntry(canvas);
    ASSERT_NE(entry, nullptr);
    // Built from the canvas's size and the case's curve, as the renderer is given them.
    const StageRegionUniforms uniforms = StageRegionUniforms::make(display, 300, 170, kWidth, kHeight,
                                                                   tested.curve.lift, tested.curve.gamma,
                                                                   tested.curve.exponent);
    EXPECT_EQ(stageRegionVariant(uniforms), tested.variant);
    std::vector<StageRegionScissor> draws;
    partitionStageRegion(uniforms, kWidth, kHeight, draws);
    // The partition on its own tells whether the renderer's pass is split: more than one draw
    // means split.
    EXPECT_EQ(draws.size() > 1, tested.split) << draws.size() << " draws";
    const std::optional<RegionOutput> drawn = render(sharedRenderer(), display, entry, tested.curve);
    ASSERT_TRUE(drawn && drawn->pixelBuffer);
    // The same uniforms drawn by the four-zone shader in one draw.
    const std::shared_ptr<media::PixelBuffer> formula = fourZonePicture(uniforms, kWidth, kHeight, entry);
    ASSERT_NE(formula, nullptr);
    int differing = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel got = pixelAt(*drawn->pixelBuffer, x, y);
            const Pixel want = pixelAt(*formula, x, y);
            // Any difference at all counts, and only the first is located.
            if (got != want && differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the four-zone formula, first at " << first;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, StageRegionVariants,
    ::testing::Values(VariantCase{"none", {}, {}, {}, {}, {}, 0, false},
                      VariantCase{"leftOnly", 180, {}, {}, {}, {}, 3, true},
                      VariantCase{"leftAndRight", 180, 144, {}, {}, {0.5f, 0.1f, 2.2f, 1.7f}, 3, true},
                      VariantCase{"allFour", 180, 144, 90, 63, {0.5f, 0.0f, 1.0f, 1.0f}, 4, true},
                      VariantCase{"overlappingAcross", 450, 390, 60, {}, {0.5f, 0.05f, 1.8f, 2.5f}, 7, false},
                      VariantCase{"overlappingDown", {}, 120, 240, 210, {0.5f, 0.0f, 0.8f, 0.6f}, 5, false},
                      VariantCase{"touchingAcross", 360, 360, 210, 195, {}, 8, false}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });


TEST(StageRegionRenderer, TurnsThePictureClockwiseForPositiveAngles)
{
    TV_REQUIRE_REGION_DEVICE();
    // Four quadrants: red top left, green top right, blue bottom left,
    // white bottom right.
    Rows rows(16, std::vector<Pixel>(16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rows[y][x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    const auto canvas = canvasEntry(picture(rows));
    const struct {
        double degrees;
        Pixel topLeft;  // what shows in the output's top-left corner
        Pixel topRight;
    } cases[] = {{0, kRed, kGreen}, {90, kBlue, kRed}, {180, kWhite, kBlue}, {270, kGreen, kWhite}, {-90, kGreen, kWhite}};
    for (const auto& c : cases) {
        CanvasDisplayConfig display;
        display.resolution = QStringLiteral("16x16");
        display.orientationDegrees = c.degrees;
        const std::optional<RegionOutput> output = render(sharedRenderer(), display, canvas);
        ASSERT_TRUE(output) << c.degrees;
        // Pixels (1, 1) and (14, 1) are a pixel in from the corners, away from the quadrants'
        // borders.
        EXPECT_EQ(pixelAt(*output->pixelBuffer, 1, 1), c.topLeft) << c.degrees;
        EXPECT_EQ(pixelAt(*output->pixelBuffer, 14, 1), c.topRight) << c.degrees;
    }
}

TEST(StageRegionRenderer, NarrowedTopKeystoneDrawsTheTopRowFromTenToNinetyPercent)
{
    TV_REQUIRE_REGION_DEVICE();
    // An all-white canvas, so only the quad's outline decides which pixels show.
    Rows rows(8, std::vector<Pixel>(8, kWhite));
    const auto canvas = canvasEntry(picture(rows));
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("100x20");
    // Top corners at 10% and 90% of 100 pixels: centres 10.5 through 89.5 fall inside, so columns
    // 10 to 89 show.
    display.keystoneTLX = 0.1;
    display.keystoneTRX = 0.9;
    const std::optional<RegionOutput> output = render(sharedRenderer(), display, canvas);
    ASSERT_TRUE(output);
    std::vector<int> shown;
    // A pixel counts as shown when its alpha is above zero.
    for (int x = 0; x < 100; ++x)
        if (pixelAt(*output->pixelBuffer, x, 0)[3] > 0)
            shown.push_back(x);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 10);
    EXPECT_EQ(shown.back(), 89);
    // The bottom row still spans the whole width; outside the quad is clear.
    EXPECT_EQ(pixelAt(*output->pixelBuffer, 0, 19), kWhite);
    EXPECT_EQ(pixelAt(*output->pixelBuffer, 99, 19), kWhite);
    // Column 2 of the top row lies left of the 10% corner.
    EXPECT_EQ(pixelAt(*output->pixelBuffer, 2, 0), kClear);
}

// Two outputs of one canvas side by side, sharing 16 columns with matching
// blend zones: in the shared columns their pictures add up to the canvas.
TEST(StageRegionRenderer, OverlappingBlendedOutputsAddUpToTheCanvas)
{
    TV_REQUIRE_REGION_DEVICE();
    constexpr int kCanvasWidth = 112;  // two 64-wide outputs sharing 16 columns
    constexpr int kOverlap = 16;
    Rows rows(8, std::vector<Pixel>(kCanvasWidth));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kCanvasWidth; ++x)
            rows[y][x] = {200, 100 + x / 2, 40 + 20 * y, 255};
    const auto canvasBuffer = picture(rows);
    const auto canvas = canvasEntry(canvasBuffer);
    CanvasDisplayConfig left;
    left.resolution = QStringLiteral("64x8");
    // The left output shows canvas columns 0 to 63 and fades over its last 16.
    left.sliceWidth = 64.0 / kCanvasWidth;
    left.blendOverlapRight = kOverlap;
    // The copy keeps resolution, slice width and the right zone, so the right zone is cleared
    // below and the copy fades only on its left.
    CanvasDisplayConfig right = left;
    // Origin 48 / 112 shows canvas columns 48 to 111, so its columns 0 to 15 are the canvas's 48
    // to 63.
    right.sliceOriginX = 48.0 / kCanvasWidth;
    right.blendOverlapRight.reset();
    right.blendOverlapLeft = kOverlap;
    const std::optional<RegionOutput> leftOut = render(sharedRenderer(), left, canvas);
    const std::optional<RegionOutput> rightOut = render(sharedRenderer(), right, canvas);
    ASSERT_TRUE(leftOut && rightOut);
    for (int y = 0; y < 8; ++y) {
        for (int i = 0; i < kOverlap; ++i) {
            // Left output column 48 + i and right output column i both show canvas column 48 + i.
            const Pixel a = pixelAt(*leftOut->pixelBuffer, 48 + i, y);
            const Pixel b = pixelAt(*rightOut->pixelBuffer, i, y);
            const Pixel whole = pixelAt(*canvasBuffer, 48 + i, y);
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(a[c] + b[c], whole[c], 2) << "shared column " << i << " row " << y << " channel " << c;
        }
    }
    // Each output's blend really fades: the outermost shared column is dim.
    EXPECT_LT(pixelAt(*leftOut->pixelBuffer, 63, 0)[3], 20);
    EXPECT_LT(pixelAt(*rightOut->pixelBuffer, 0, 0)[3], 20);
}

// The canvas as the mixer leaves it: rendered into its texture by the
// bus's device and read back there (the write fenced in that context); the
// region device samples that texture.
TEST(StageRegionRenderer, ReadsACanvasRenderedByTheBussDevice)
{
    TV_REQUIRE_REGION_DEVICE();
    // The shared evaluator draws the canvas; per this test's opening comment it runs on the bus's
    // device.
    const std::shared_ptr<GpuImageEvaluator> evaluator = test::gpu::sharedEvaluator();
    ASSERT_TRUE(evaluator);
    const auto canvasBuffer = media::PixelBuffer::create(16, 8, PixelFormat::bgra8);
    test::gpu::CompletionProbe rendered;
    // Blue over the top half, red below (the image plane is y up).
    const ImageGraph picture = ImageGraph::constantColor({0, 0, 1, 1})
                                   .cropped(ImageRect::make(0, 4, 16, 4))
                                   .composited(ImageGraph::constantColor({1, 0, 0, 1}));
    // Writes into canvasBuffer and reports through rendered; the picture must exist before the
    // region pass starts.
    evaluator->render(picture, ImageRect::make(0, 0, 16, 8), canvasBuffer, {}, std::ref(rendered));
    ASSERT_TRUE(rendered.waitForCall());
    ASSERT_TRUE(rendered.picture());
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("16x8");
    // makeTexture directly, without canvasEntry's upload, so the region pass samples the texture
    // the evaluator wrote.
    const std::optional<RegionOutput> output =
        render(sharedRenderer(), display, media::FrameBus::shared().makeTexture(canvasBuffer));
    ASSERT_TRUE(output);
    // Row 1 lies in the top half and row 6 in the bottom, both away from the border at row 4.
    EXPECT_EQ(pixelAt(*output->pixelBuffer, 8, 1), kBlue);
    EXPECT_EQ(pixelAt(*output->pixelBuffer, 8, 6), kRed);
}

// ---- completion ----

TEST(StageRegionRenderer, CompletesOnceWithThePictureAfterTheGpuHasRun)
{
    TV_REQUIRE_REGION_DEVICE();
    const auto canvas = canvasEntry(testCard(32, 16));
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("32x16");
    RegionProbe probe;
    // Lift 0, gamma 1, exponent 1 and timestamp 3.
    sharedRenderer().renderRegion(display, canvas, std::ref(probe), 0, 1, 1, 3.0);
    ASSERT_TRUE(probe.waitForCall());
    // Draining the device lets any late second completion arrive before calls() is read.
    test::gpu::drain(*regionDevice());
    EXPECT_EQ(probe.calls(), 1);
    ASSERT_TRUE(probe.output());
    ASSERT_TRUE(probe.output()->texture);
    // The output's texture wraps the very pixel buffer that is handed back.
    EXPECT_EQ(probe.output()->texture->pixelBuffer(), probe.output()->pixelBuffer);
    // A same-size region with no keystone, slice, fit or turn reproduces the canvas to within one
    // level.
    EXPECT_LE(largestDifference(*probe.output()->pixelBuffer, *canvas->pixelBuffer()), 1.0);
}

TEST(StageRegionRenderer, RefusalsCompleteOnceWithNoneOnTheCallingThread)
{
    TV_REQUIRE_REGION_DEVICE();
    // The largest texture side the region device takes; one more is too wide.
    const int largest = regionDevice()->maxTextureSize();
    const auto canvas = canvasEntry(testCard(8, 8));
    // A renderer with no device must still complete every request.
    StageRegionRenderer withoutDevice(nullptr);
    CanvasDisplayConfig plain;
    plain.resolution = QStringLiteral("8x8");
    CanvasDisplayConfig tooWide = plain;
    tooWide.resolution = QStringLiteral("%1x1").arg(largest + 1);
    CanvasDisplayConfig beyondBuffers = plain;
    // A 40000-pixel width, which per the case's name no buffer can have.
    beyondBuffers.resolution = QStringLiteral("40000x1");
    const struct {
        const char* what;
        StageRegionRenderer* renderer;
        CanvasDisplayConfig display;
        std::shared_ptr<media::TextureCacheEntry> canvas;
    } cases[] = {
        {"no device", &withoutDevice, plain, canvas},
        {"no canvas", &sharedRenderer(), plain, nullptr},
        {"output wider than the GPU's textures", &sharedRenderer(), tooWide, canvas},
        {"output wider than any buffer", &sharedRenderer(), beyondBuffers, canvas},
    };
    for (const auto& c : cases) {
        RegionProbe probe;
        // No wait follows: calls() is read right after the call returns, so every refusal must
        // complete before renderRegion returns.
        c.renderer->renderRegion(c.display, c.canvas, std::ref(probe), 0, 1, 1, 0);
        EXPECT_EQ(probe.calls(), 1) << c.what;
        EXPECT_FALSE(probe.output()) << c.what;
    }
}

TEST(StageRegionRenderer, ACanvasLargerThanTheGpuTakesCompletesWithNone)
{
    TV_REQUIRE_REGION_DEVICE();
    const int largest = regionDevice()->maxTextureSize();
    // When every buffer side fits the GPU, no canvas can be too large for it, so the test skips.
    if (largest >= media::PixelBuffer::kMaximumSide)
        GTEST_SKIP() << "the GPU takes every buffer size";
    // One texel wider than the GPU's largest texture, which a pixel buffer can still hold.
    const auto buffer = media::PixelBuffer::create(largest + 1, 1, PixelFormat::bgra8);
    ASSERT_TRUE(buffer);
    const auto canvas = media::FrameBus::shared().makeTexture(buffer);
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("8x8");
    RegionProbe probe;
    sharedRenderer().renderRegion(display, canvas, std::ref(probe), 0, 1, 1, 0);
    // Read straight after the call, so this refusal too completes on the calling thread.
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_FALSE(probe.output());
}

// Regression: the pass handed on its pool buffer whatever the job list's
// outcome, so a failed pass sent an old or empty picture. Here the device
// has shut down: the command buffer fails without running.
TEST(StageRegionRenderer, AFailedJobListCompletesOnceWithNone)
{
    TV_REQUIRE_REGION_DEVICE();
    // A device of its own, so shutting it down leaves the shared one alone.
    model::Result<std::shared_ptr<platform::GpuDevice>> made = platform::GpuDevice::create();
    ASSERT_TRUE(made) << made.error().toStdString();
    test::gpu::pauseLeakChecksOnGpuThread(**made);
    StageRegionRenderer renderer(*made);
    (*made)->shutdown();
    // The canvas is uploaded by the bus's device, which the shutdown does not touch.
    const auto canvas = canvasEntry(testCard(8, 8));
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("8x8");
    RegionProbe probe;
    renderer.renderRegion(display, canvas, std::ref(probe), 0, 1, 1, 0);
    // Unlike the refusals, this failure comes through the command buffer, so the test waits for
    // it.
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_FALSE(probe.output());
}

// Several callers at once, as the sinks' and displays' queues: each gets
// its own picture, exactly once.
TEST(StageRegionRenderer, ConcurrentCallersEachCompleteOnce)
{
    TV_REQUIRE_REGION_DEVICE();
    const auto canvas = canvasEntry(testCard(40, 20));
    constexpr int kCallers = 4;
    constexpr int kRendersEach = 20;
    // One probe per render, made before any thread starts and never resized, so the references
    // handed out stay valid.
    std::vector<RegionProbe> probes(kCallers * kRendersEach);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
        callers.emplace_back([&, caller] {
            CanvasDisplayConfig display;
            // Each caller's width, 10 plus its index, tells its outputs apart; the timestamp is
            // the render's index.
            display.resolution = QStringLiteral("%1x10").arg(10 + caller);
            for (int i = 0; i < kRendersEach; ++i)
                sharedRenderer().renderRegion(display, canvas, std::ref(probes[caller * kRendersEach + i]), 0, 1, 1,
                                              double(i));
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    // Every completion must arrive first; the device is then drained so a late second call would
    // be counted.
    for (RegionProbe& probe : probes)
        ASSERT_TRUE(probe.waitForCall());
    test::gpu::drain(*regionDevice());
    for (int index = 0; index < kCallers * kRendersEach; ++index) {
        EXPECT_EQ(probes[index].calls(), 1) << index;
        ASSERT_TRUE(probes[index].output()) << index;
        // The index recovers caller and render: index 45 is caller 2 (width 12) and render 5
        // (timestamp 5).
        EXPECT_EQ(probes[index].output()->width, 10 + index / kRendersEach);
        EXPECT_EQ(probes[index].output()->timestamp, double(index % kRendersEach));
    }
}

// ---- pools ----

TEST(StageRegionRenderer, EvictsTheLeastRecentlyUsedPoolBeyondSixteen)
{
    // Pools need no device, so this test runs without a GPU.
    StageRegionRenderer renderer(nullptr);
    std::vector<std::shared_ptr<media::PixelBufferPool>> pools;
    // Widths 16 to 31 at height 8 fill the renderer to its pool limit, oldest first.
    for (int i = 0; i < StageRegionRenderer::kMaxPoolCapacity; ++i)
        pools.push_back(renderer.pixelBufferPool(16 + i, 8, PixelFormat::bgra8));
    // A buffer of the pool about to go, still in use.
    std::shared_ptr<media::PixelBuffer> inUse = pools[1]->acquire();
    // Fatal, because the rest relies on a buffer still held from the pool about to be evicted.
    ASSERT_TRUE(inUse);
    // The first pool is used again, so the second is now the oldest.
    EXPECT_EQ(renderer.pixelBufferPool(16, 8, PixelFormat::bgra8), pools[0]);
    // A seventeenth size past the limit evicts the least recently used pool, pools[1] at width 17.
    const auto seventeenth = renderer.pixelBufferPool(100, 8, PixelFormat::bgra8);
    ASSERT_TRUE(seventeenth);
    EXPECT_EQ(renderer.pixelBufferPool(16, 8, PixelFormat::bgra8), pools[0]) << "a recently used pool stays";
    // Width 18 was not the one evicted.
    EXPECT_EQ(renderer.pixelBufferPool(18, 8, PixelFormat::bgra8), pools[2]);
    // The pool that went is made anew on the next request...
    const auto remade = renderer.pixelBufferPool(17, 8, PixelFormat::bgra8);
    // A new pool, not the evicted one.
    EXPECT_NE(remade, pools[1]);
    // ...its buffer in use stays valid until it is let go, and is freed
    // then, not handed to the new pool.
    pools.clear();
    // Writing every byte checks that the buffer's memory is still usable after its pool went.
    std::fill(inUse->data(), inUse->data() + inUse->sizeInBytes(), std::uint8_t{7});
    EXPECT_EQ(inUse->data()[0], 7);
    inUse.reset();
    // Releasing it must not put an idle buffer into the pool made anew for the same size.
    EXPECT_EQ(remade->idleCount(), 0u);
}

TEST(StageRegionRenderer, APoolUsedByTheLastRenderIsNotEvicted)
{
    TV_REQUIRE_REGION_DEVICE();
    // A renderer of its own, so its pools start empty.
    StageRegionRenderer renderer(regionDevice());
    const auto canvas = canvasEntry(testCard(8, 8));
    std::vector<std::shared_ptr<media::PixelBufferPool>> pools;
    // Widths 8 to 23 at height 8 fill the pools, oldest first.
    for (int i = 0; i < StageRegionRenderer::kMaxPoolCapacity; ++i)
        pools.push_back(renderer.pixelBufferPool(8 + i, 8, PixelFormat::bgra8));
    CanvasDisplayConfig display;
    display.resolution = QStringLiteral("8x8");  // the first, oldest pool
    // Rendering 8 × 8 uses pools[0] and makes it the most recently used.
    ASSERT_TRUE(render(renderer, display, canvas));
    (void)renderer.pixelBufferPool(64, 64, PixelFormat::bgra8);
    // The 64 × 64 request evicted a pool, and pools[0] was not it.
    EXPECT_EQ(renderer.pixelBufferPool(8, 8, PixelFormat::bgra8), pools[0]);
    // The oldest after the render, pools[1] at width 9, was evicted, so this request makes a new
    // pool.
    EXPECT_NE(renderer.pixelBufferPool(9, 8, PixelFormat::bgra8), pools[1]);
}

TEST(StageRegionRenderer, PoolsRefuseSidesNoBufferCanHave)
{
    StageRegionRenderer renderer(nullptr);
    // A zero width, a negative height, a width of 2^40 and a half-float width one past
    // kMaximumSide each give no pool.
    EXPECT_FALSE(renderer.pixelBufferPool(0, 8, PixelFormat::bgra8));
    EXPECT_FALSE(renderer.pixelBufferPool(8, -1, PixelFormat::bgra8));
    EXPECT_FALSE(renderer.pixelBufferPool(std::int64_t{1} << 40, 8, PixelFormat::bgra8));
    EXPECT_FALSE(renderer.pixelBufferPool(media::PixelBuffer::kMaximumSide + 1, 1, PixelFormat::rgba16f));
}

}  // namespace
}  // namespace tv::compositor
