// An output window in the application's share group draws an output's
// region of the canvas itself, straight from the canvas's texture, when the
// region is the drawable's size and the canvas 8-bit: what it shows is the
// region renderer's read-back picture over black, byte for byte, with the
// keystone, the edge blends, the slice, the fit and the orientation. Other
// regions still go through the region renderer. Needs an X display with
// OpenGL (scripts/test-env.sh); skipped otherwise.

#include "compositor/StageRegionPartition.h"
#include "compositor/StageRegionRenderer.h"
#include "compositor/StageRegionUniforms.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputWindow.h"
#include "output/OutputRoutingSnapshot.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv {
namespace {

using media::PixelBuffer;

// Large enough that a pass with blend zones is cut into scissored draws.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 540;
// The canvas differs from the window in size and in aspect (400x240 is 5:3, 960x540 is 16:9), so
// no case maps canvas pixels one to one onto window pixels.
constexpr int kCanvasWidth = 400;
constexpr int kCanvasHeight = 240;

// A routing context with one canvas display and nothing else: it is never blacked out, routes no
// cue, and drops the frame rates it is given. It reaches the window's renderer through setContext.
class OneOutputContext final : public output::DisplayOutputContext {
public:
    explicit OneOutputContext(const model::CanvasDisplayConfig& display)
    {
        // The snapshot is built once, and every routingSnapshot() call returns the same shared
        // const object.
        auto made = std::make_shared<output::OutputRoutingSnapshot>();
        made->canvasDisplays = {display};
        snapshot_ = std::move(made);
    }
    std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override { return snapshot_; }
    bool isBlackout() const override { return false; }
    bool hasRoutedCue(qint64) const override { return false; }
    void setMainOutputFPS(double) override {}
    void setDisplayRefreshRateHz(int) override {}

private:
    std::shared_ptr<const output::OutputRoutingSnapshot> snapshot_;
};

// The stage region renderer, counting the renders it is asked for.
class CountingRegions final : public compositor::RegionRenderer {
public:
    explicit CountingRegions(compositor::StageRegionRenderer& inner) : inner_(inner) {}
    // Counts the request, then passes every argument on unchanged, so the completion is answered
    // by the real renderer.
    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry> canvas,
                      Completion completion, float lift, float gamma, float exponent, double timestamp) override
    {
        // The count is atomic because the test thread reads it while the window's renderer may
        // call this from its own queue.
        renders.fetch_add(1);
        inner_.renderRegion(display, std::move(canvas), std::move(completion), lift, gamma, exponent, timestamp);
    }
    std::atomic<int> renders{0};

private:
    compositor::StageRegionRenderer& inner_;
};

// Premultiplied, with alpha and colour changing at every pixel, so that
// the canvas's bilinear samples, the unpremultiply and the blend all count.
std::shared_ptr<PixelBuffer> canvas(int width, int height)
{
    auto buffer = PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            // The first eighth of each row (x < 50 at width 400) is opaque. Elsewhere alpha is (5x
            // + 3y) mod 256, so neighbours differ in alpha by 5, and alpha 0 occurs. For example,
            // x = 60, y = 0 gives 300 mod 256 = 44.
            const int alpha = x < width / 8 ? 255 : (x * 5 + y * 3) % 256;
            // Each colour byte is scaled by alpha/255 in integer arithmetic, so it never exceeds
            // alpha, as premultiplied BGRA needs. Byte 0 is blue and byte 2 is red. For example,
            // at x = 60, y = 0, blue is 164 * 44 / 255 = 28.
            row[4 * x + 0] = static_cast<std::uint8_t>(((x * 7 + y) % 256) * alpha / 255);
            row[4 * x + 1] = static_cast<std::uint8_t>(((y * 3) % 256) * alpha / 255);
            row[4 * x + 2] = static_cast<std::uint8_t>(((x + y * 11) % 256) * alpha / 255);
            row[4 * x + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
    buffer->markModified();
    return buffer;
}

// Builds a display with a fresh id and the given resolution. Every other field keeps
// CanvasDisplayConfig's default until the cases change it.
model::CanvasDisplayConfig output(const QString& resolution)
{
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Projector");
    display.resolution = resolution;
    return display;
}

// One parametrised case. drawnByWindow says whether the window should draw the region itself
// instead of asking the region renderer. split says whether partitionStageRegion should cut the
// window into more than one draw.
struct Case {
    const char* name;
    model::CanvasDisplayConfig display;
    bool drawnByWindow;
    bool split;  // drawn as an interior without zones and the rest
};

// GoogleTest prints a failing parameter through this, so the case shows by its name rather than as
// raw bytes.
void PrintTo(const Case& tested, std::ostream* out)
{
    *out << tested.name;
}

std::vector<Case> cases()
{
    // "960x540": a resolution equal to the window's size is what lets the window draw the region
    // itself.
    const QString windowSize = QStringLiteral("%1x%2").arg(kWindowWidth).arg(kWindowHeight);
    model::CanvasDisplayConfig keystoned = output(windowSize);
    // Three keystone corners are moved, three edges get blend overlaps, and the slice is cut
    // horizontally from 0.1 to 0.8 of the canvas.
    keystoned.keystoneTLX = 0.04;
    keystoned.keystoneTLY = 0.03;
    keystoned.keystoneTRX = 0.93;
    keystoned.keystoneBRY = 0.91;
    keystoned.keystoneBLX = 0.08;
    keystoned.blendOverlapLeft = 144;
    keystoned.blendOverlapRight = 93;
    keystoned.blendOverlapTop = 51;
    keystoned.sliceOriginX = 0.1;
    keystoned.sliceWidth = 0.7;
    // Turned a quarter turn and fitted, with one blend on the bottom edge and a vertical slice
    // from 0.2 to 0.7.
    model::CanvasDisplayConfig turned = output(windowSize);
    turned.orientationDegrees = 90.0;
    turned.screenFitMode = QStringLiteral("fit");
    turned.blendOverlapBottom = 120;
    turned.sliceOriginY = 0.2;
    turned.sliceHeight = 0.5;
    // All defaults, with no blend zones, so the case expects a single draw.
    model::CanvasDisplayConfig whole = output(windowSize);
    // The last case's resolution differs from the window's 960x540, so the window must hand the
    // region to the region renderer.
    return {
        {"keystone, blends and slice", keystoned, true, true},
        {"turned and fitted", turned, true, true},
        {"whole canvas", whole, true, false},
        {"smaller than the window", output(QStringLiteral("160x90")), false, false},
    };
}

// Leak checks off on the device's GPU thread under AddressSanitizer:
// llvmpipe allocates there from JIT-compiled code whose frames can be
// neither symbolised nor suppressed (as on the windows' render threads).
void pauseLeakChecksOnGpuThread([[maybe_unused]] platform::GpuDevice& device)
{
#if defined(__SANITIZE_ADDRESS__)
    // The encoded step runs on the device's GPU thread. Waiting for completion makes sure leak
    // checks are off there before any test work reaches that thread.
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("pause leak checks"), [](platform::GpuContext&) {
        __lsan_disable();
        return model::Result<void>();
    });
    commands->commit();
    commands->waitUntilCompleted();
#endif
}

// The region renderer's picture of `display`, read back.
std::shared_ptr<PixelBuffer> regionPicture(compositor::StageRegionRenderer& regions,
                                           const model::CanvasDisplayConfig& display,
                                           std::shared_ptr<media::TextureCacheEntry> canvasTexture)
{
    // answer is doubly optional so that "not answered yet" (empty) differs from "answered with no
    // output" (holding an empty optional).
    std::mutex lock;
    std::condition_variable done;
    std::optional<std::optional<compositor::RegionOutput>> answer;
    regions.renderRegion(
        display, std::move(canvasTexture),
        [&](std::optional<compositor::RegionOutput> output) {
            // The answer is set and announced under the lock because the waiting predicate reads
            // it under the same lock.
            std::lock_guard guard(lock);
            answer = std::move(output);
            done.notify_all();
        },
        0.0f, 1.0f, 1.0f, 0.0);
    std::unique_lock guard(lock);
    done.wait(guard, [&] { return answer.has_value(); });
    // Null when the renderer answered with no output; the test asserts against that.
    return *answer ? (*answer)->pixelBuffer : nullptr;
}

// Pixels whose colour differs from the region's colour over black (the
// premultiplied colour), and the first of them.
struct Difference {
    int count = 0;
    QString first;
};

// Walks the region's size only, so the caller first checks that the grab is the window's size.
// Only red, green and blue are compared, straight against the premultiplied bytes, because
// premultiplied colour is how the region looks over black.
Difference compare(const QImage& shown, const PixelBuffer& region)
{
    Difference difference;
    for (int y = 0; y < region.height(); ++y) {
        const std::uint8_t* row = region.row(y);
        for (int x = 0; x < region.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            const int b = row[4 * x + 0];
            const int g = row[4 * x + 1];
            const int r = row[4 * x + 2];
            if (qRed(pixel) == r && qGreen(pixel) == g && qBlue(pixel) == b)
                continue;
            // Only the first differing pixel is described; later ones are only counted.
            if (difference.count++ == 0)
                difference.first = QStringLiteral("(%1, %2): shown %3 %4 %5, region %6 %7 %8")
                                       .arg(x)
                                       .arg(y)
                                       .arg(qRed(pixel))
                                       .arg(qGreen(pixel))
                                       .arg(qBlue(pixel))
                                       .arg(r)
                                       .arg(g)
                                       .arg(b);
        }
    }
    return difference;
}

class OutputWindowRegionTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Skipped before any GPU object exists, so nothing is created without a display.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display with OpenGL (run under scripts/test-env.sh)";
        auto made = platform::GpuDevice::create();
        ASSERT_TRUE(made) << made.error().toStdString();
        device = *made;
        // The leak checks are paused before the bus and renderer give the GPU thread any work.
        pauseLeakChecksOnGpuThread(*device);
        bus = std::make_unique<media::FrameBus>(device);
        regions = std::make_unique<compositor::StageRegionRenderer>(device);
        // counted wraps regions by reference, so it is created after regions and relies on regions
        // outliving it.
        counted = std::make_unique<CountingRegions>(*regions);
    }

    std::shared_ptr<platform::GpuDevice> device;
    std::unique_ptr<media::FrameBus> bus;
    std::unique_ptr<compositor::StageRegionRenderer> regions;
    std::unique_ptr<CountingRegions> counted;
    // A manual tick source: the window only advances a frame when the test calls tick().
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
};

TEST_P(OutputWindowRegionTest, ShowsTheRegionRenderersPictureByteForByte)
{
    const Case& tested = GetParam();
    const std::shared_ptr<PixelBuffer> picture = canvas(kCanvasWidth, kCanvasHeight);
    // Publishes the canvas on the master canvas layer so the window's renderer can find it through
    // the bus.
    bus->publish(media::ProgramLayerID::masterCanvas(), picture, 0.0);
    // The reference is rendered through regions directly, not through counted, so it does not add
    // to the count checked at the end.
    const std::shared_ptr<PixelBuffer> region = regionPicture(*regions, tested.display, bus->makeTexture(picture));
    ASSERT_NE(region, nullptr);

    auto context = std::make_shared<OneOutputContext>(tested.display);
    output::DisplayOutputWindow::Options options;
    options.renderer.frameBus = bus.get();
    // The counting wrapper lets the test tell whether the window asked for a region render or drew
    // the region itself.
    options.renderer.regionRenderer = counted.get();
    options.tickSource = ticks;
    output::DisplayOutputWindow window(std::move(options));
#if defined(__SANITIZE_ADDRESS__)
    // Runs synchronously on the window's render queue, so leak checks are off on that thread
    // before frames are rendered.
    window.renderer().queue().sync([] { __lsan_disable(); });
#endif
    window.renderer().setContext(context);
    window.renderer().setScreenIndex(0);
    window.setGeometry(40, 30, kWindowWidth, kWindowHeight);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isShowingFrames(); }));

    // The X server shows a swap a little after it returns: ticks go on
    // until the picture is there. A region renderer's answer hops back to
    // the render queue, so each tick drains twice.
    const auto tick = [&] {
        ticks->tick();
        window.renderer().drain();
        window.renderer().drain();
    };
    // A region the window does not draw itself is only checked for a presented frame and at least
    // one render request; no pixels are compared.
    if (!tested.drawnByWindow) {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                tick();
                return window.presentedFrames() > 0;
            },
            std::chrono::seconds(20)));
        EXPECT_GT(counted->renders.load(), 0) << "a region of another size goes through the region renderer";
        return;
    }
    std::vector<compositor::StageRegionScissor> draws;
    // Computes the same uniforms from the display, canvas and window sizes. More than one
    // scissored draw means the blend zones split the pass, and that must match the case's split
    // flag.
    compositor::partitionStageRegion(compositor::StageRegionUniforms::make(tested.display, kCanvasWidth, kCanvasHeight,
                                                                           kWindowWidth, kWindowHeight, 0.0f, 1.0f,
                                                                           1.0f),
                                     kWindowWidth, kWindowHeight, draws);
    EXPECT_EQ(draws.size() > 1, tested.split) << draws.size() << " draws";
    Difference difference;
    const bool same = test::waitUntil(
        [&] {
            tick();
            // Each attempt ticks once more, then grabs what the screen shows of the window.
            const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
            // A grab of another size is not compared, and the wait goes on.
            if (shown.size() != QSize(kWindowWidth, kWindowHeight))
                return false;
            // Keeps the last attempt's difference, so a timeout reports how the final grab
            // differed.
            difference = compare(shown, *region);
            return difference.count == 0;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(same) << difference.count << " pixels differ, first at " << difference.first.toStdString();
    EXPECT_GT(window.presentedFrames(), 0);
    // Zero renders through the wrapper proves that the matching picture came from the window's own
    // drawing.
    EXPECT_EQ(counted->renders.load(), 0) << "the window drew the region itself";
}

INSTANTIATE_TEST_SUITE_P(Regions, OutputWindowRegionTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Keeps only letters and digits for the test name, so "keystone,
                             // blends and slice" becomes "keystoneblendsandslice".
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

}  // namespace
}  // namespace tv
