// The GPU singletons may be made first from any thread: a program whose
// first GPU work is an output sink's render on its queue, a display
// output's render, or a GPU device made on a thread-pool thread renders its
// slice of the canvas and ends cleanly. The singletons live for the process,
// so each first use runs in a program of its own (this test program,
// started again with one case). Skipped without a display.

#include "compositor/RegionOutput.h"
#include "compositor/StageRegionRenderer.h"
#include "devices/frameshare/SyphonOutputSink.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputRenderer.h"
#include "output/DisplaySurface.h"
#include "platform/GpuDevice.h"
#include "PixelAt.h"
#include "SinkTestDoubles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace tv {
namespace {

constexpr char kCaseVariable[] = "TV_GPU_FIRST_USE";
constexpr char kNoGpuLine[] = "no GPU device here";

// The canvas colour (opaque, so straight and premultiplied agree) and the
// output's size; the stretched slice of a plain canvas is that colour
// everywhere.
constexpr test::Rgba kCanvasColour{200, 120, 40, 255};
constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 36;
constexpr int kOutputWidth = 32;
constexpr int kOutputHeight = 18;

// A first GPU render waits for llvmpipe to compile its programs.
constexpr std::chrono::seconds kRenderDeadline = std::chrono::seconds(60) * test::kSanitizerSlowdown;

std::shared_ptr<media::PixelBuffer> canvas()
{
    auto buffer = media::PixelBuffer::create(kCanvasWidth, kCanvasHeight, media::PixelFormat::bgra8);
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            std::uint8_t* p = buffer->row(y) + static_cast<std::size_t>(x) * 4;
            p[0] = std::uint8_t(kCanvasColour.b);
            p[1] = std::uint8_t(kCanvasColour.g);
            p[2] = std::uint8_t(kCanvasColour.r);
            p[3] = std::uint8_t(kCanvasColour.a);
        }
    return buffer;
}

model::CanvasDisplayConfig output()
{
    model::CanvasDisplayConfig display = test::output(u"Output 1"_s);
    display.customWidth = kOutputWidth;
    display.customHeight = kOutputHeight;
    return display;
}

// What the case rendered, set on whichever thread answers.
struct Rendered {
    std::mutex lock;
    std::shared_ptr<media::PixelBuffer> picture;  // guarded by lock
    bool answered = false;                        // guarded by lock

    void set(std::shared_ptr<media::PixelBuffer> answer)
    {
        std::lock_guard guard(lock);
        picture = std::move(answer);
        answered = true;
    }
    [[nodiscard]] bool hasAnswer()
    {
        std::lock_guard guard(lock);
        return answered;
    }
};

// The main thread waits through its event loop, which serves the GUI-thread
// work of a device being made elsewhere.
void expectCanvasColour(Rendered& rendered)
{
    ASSERT_TRUE(test::waitUntil([&] { return rendered.hasAnswer(); }, kRenderDeadline)) << "no answer";
    std::lock_guard guard(rendered.lock);
    ASSERT_TRUE(rendered.picture) << "nothing rendered";
    const media::PixelBuffer& picture = *rendered.picture;
    ASSERT_EQ(picture.width(), kOutputWidth);
    ASSERT_EQ(picture.height(), kOutputHeight);
    for (const auto& [x, y] : {std::pair(0, 0), std::pair(kOutputWidth - 1, kOutputHeight - 1),
                               std::pair(kOutputWidth / 2, kOutputHeight / 2)}) {
        const test::Rgba seen = test::pixelAt(picture, x, y);
        EXPECT_TRUE(seen.near(kCanvasColour, 1.0)) << "at " << x << ", " << y << ": " << seen;
    }
}

// Nothing of the GPU is made before the sink's render: the frame carries no
// texture, so the sink's queue makes the frame bus (and its device) for the
// texture, then the shared region renderer (and its device).
void sinkQueueFirst(bool busOnMainThreadFirst)
{
    if (busOnMainThreadFirst)
        (void)media::FrameBus::shared();  // as the application's main() does
    auto routing = std::make_shared<test::FakeRouting>();
    output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {output()};
    snapshot.syphonBoundOutputIndex = 0;
    routing->set(snapshot);
    devices::SliceOutputSink::Dependencies dependencies;
    dependencies.gate = [] { return true; };
    const auto sink = devices::SyphonOutputSink::create(dependencies);
    sink->attachRouting(routing);
    Rendered rendered;
    sink->render(media::MasterVideoFrame(canvas(), nullptr, 0.0, kCanvasWidth, kCanvasHeight),
                 [&rendered](std::shared_ptr<media::PixelBuffer> slice) { rendered.set(std::move(slice)); });
    expectCanvasColour(rendered);
}

class OneOutputContext final : public output::DisplayOutputContext {
public:
    std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        auto snapshot = std::make_shared<output::OutputRoutingSnapshot>();
        snapshot->canvasDisplays = {display};
        return snapshot;
    }
    bool isBlackout() const override { return false; }
    bool hasRoutedCue(qint64) const override { return false; }
    void setMainOutputFPS(double) override {}
    void setDisplayRefreshRateHz(int) override {}

    model::CanvasDisplayConfig display = output();
};

class AnsweringSurface final : public output::DisplaySurface {
public:
    explicit AnsweringSurface(Rendered& rendered) : rendered_(rendered) {}
    bool present(const std::shared_ptr<media::PixelBuffer>& picture) override
    {
        rendered_.set(picture);
        return true;
    }

private:
    Rendered& rendered_;
};

// The display output renderer makes the bus and the region renderer on the
// main thread; its render queue makes the canvas texture.
void displayOutputFirst()
{
    Rendered rendered;
    AnsweringSurface surface(rendered);
    output::DisplayOutputRenderer::Options options;
    options.surface = &surface;
    output::DisplayOutputRenderer renderer(std::move(options));
    auto context = std::make_shared<OneOutputContext>();
    renderer.setContext(context);
    renderer.setScreenIndex(0);
    media::FrameBus::shared().publish(media::ProgramLayerID::masterCanvas(), canvas(), 0.0);
    renderer.scheduleRender();
    expectCanvasColour(rendered);
    renderer.drain();
}

// A device made on a pool thread, whose thread has no event loop, renders a
// region there with a bus and a region renderer of its own.
void deviceOnPoolThreadFirst()
{
    Rendered rendered;
    std::shared_ptr<media::FrameBus> bus;
    std::shared_ptr<compositor::StageRegionRenderer> regions;
    QThreadPool::globalInstance()->start([&] {
        model::Result<std::shared_ptr<platform::GpuDevice>> device = platform::GpuDevice::create();
        if (!device) {
            rendered.set(nullptr);
            return;
        }
        bus = std::make_shared<media::FrameBus>(*device);
        regions = std::make_shared<compositor::StageRegionRenderer>(*device);
        regions->renderRegion(
            output(), bus->makeTexture(canvas()),
            [&rendered](std::optional<compositor::RegionOutput> region) {
                rendered.set(region ? region->pixelBuffer : nullptr);
            },
            0.0f, 1.0f, 1.0f, 0.0);
    });
    expectCanvasColour(rendered);
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace

// Run only as the child of the test below, with one first use.
TEST(GpuFirstUseChild, RendersTheCanvasSlice)
{
    const QString firstUse = qEnvironmentVariable(kCaseVariable);
    if (firstUse.isEmpty())
        GTEST_SKIP() << "only started by GpuFirstUse.EachFirstUseRendersInAProgramOfItsOwn";
    if (QGuiApplication::platformName() == u"offscreen"_s)
        GTEST_SKIP() << kNoGpuLine;
    if (firstUse == u"sinkQueue"_s)
        sinkQueueFirst(false);
    else if (firstUse == u"sinkQueueAfterBus"_s)
        sinkQueueFirst(true);
    else if (firstUse == u"displayOutput"_s)
        displayOutputFirst();
    else if (firstUse == u"poolThread"_s)
        deviceOnPoolThreadFirst();
    else
        FAIL() << "unknown first use " << firstUse.toStdString();
}

TEST(GpuFirstUse, EachFirstUseRendersInAProgramOfItsOwn)
{
    // Once the first of a GPU device's objects was made on a thread other
    // than the GUI thread, the process aborted ("QObject::moveToThread:
    // Current thread ... is not the object's thread").
    for (const QString& firstUse :
         {u"sinkQueue"_s, u"sinkQueueAfterBus"_s, u"displayOutput"_s, u"poolThread"_s}) {
        SCOPED_TRACE(firstUse.toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1StringView(kCaseVariable), firstUse);
#if defined(__SANITIZE_ADDRESS__)
        // Mesa unloads its software driver when the child's last context
        // goes; what the driver keeps for the process then shows as leaks of
        // an unknown module, which no suppression can name. The code on
        // these roads is leak-checked in this suite's in-process tests.
        environment.insert(u"ASAN_OPTIONS"_s,
                           environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
#endif
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=GpuFirstUseChild.*"_s});
        const bool finished = child.waitForFinished(int(std::chrono::milliseconds(kRenderDeadline * 2).count()));
        if (!finished)
            child.kill();
        const QString log = QString::fromLocal8Bit(child.readAll());
        ASSERT_TRUE(finished) << "the child ran on:\n" << log.toStdString();
        if (log.contains(QLatin1StringView(kNoGpuLine)))
            GTEST_SKIP() << "no display for a GPU device";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(u"[  PASSED  ] 1 test"_s)) << log.toStdString();
        EXPECT_FALSE(log.contains(u"moveToThread"_s)) << log.toStdString();
        EXPECT_FALSE(log.contains(u"Cannot make QOpenGLContext current"_s)) << log.toStdString();
    }
}

}  // namespace tv
