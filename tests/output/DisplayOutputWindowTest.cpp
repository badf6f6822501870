// The display output window on the test display: a published canvas drawn
// from the render queue over the whole window, top row at the top; an
// overlay blended over it, changed in part and removed again; ticks while the window is
// hidden draw nothing; the drawable keeps at least one pixel; on the software
// rasteriser a frame is not drawn while a GPU device's job runs. Needs an X
// display with OpenGL (scripts/test-env.sh).

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "output/DisplayOutputWindow.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"

#include "compositor/GpuTestEvaluator.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::output {
namespace {

// Leak checks off on the window's render thread under AddressSanitizer:
// llvmpipe allocates there from JIT-compiled code whose frames can be
// neither symbolised nor suppressed (as on the GPU devices' threads).
void pauseLeakChecksOnRenderQueue([[maybe_unused]] DisplayOutputWindow& window)
{
#if defined(__SANITIZE_ADDRESS__)
    window.renderer().queue().sync([] { __lsan_disable(); });
#endif
}

// Top half red, bottom half blue, `width` x `height`.
std::shared_ptr<media::PixelBuffer> redOverBlue(int width, int height)
{
    auto buffer = media::PixelBuffer::create(width, height, media::PixelFormat::bgra8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->row(y);
        const bool top = y < height / 2;
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = top ? 0 : 255;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = top ? 255 : 0;
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

class DisplayOutputWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !test::gpu::sharedDevice())
            GTEST_SKIP() << "needs an X display with OpenGL (run under scripts/test-env.sh)";
        bus = std::make_unique<media::FrameBus>(test::gpu::sharedDevice());
        DisplayOutputWindow::Options options;
        options.renderer.frameBus = bus.get();
        options.tickSource = ticks;
        window = std::make_unique<DisplayOutputWindow>(std::move(options));
        pauseLeakChecksOnRenderQueue(*window);
        window->setGeometry(50, 60, 320, 180);
    }

    // Ticks until the window has presented `count` frames.
    bool presentFrames(qint64 count)
    {
        return test::waitUntil(
            [&] {
                ticks->tick();
                window->renderer().drain();
                return window->presentedFrames() >= count;
            },
            std::chrono::seconds(20));
    }

    std::unique_ptr<media::FrameBus> bus;
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    std::unique_ptr<DisplayOutputWindow> window;
};

TEST_F(DisplayOutputWindowTest, CanvasFillsTheWindowTopRowAtTheTop)
{
    bus->publish(media::ProgramLayerID::masterCanvas(), redOverBlue(64, 36), 0.0);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->isShowingFrames(); }));
    ASSERT_TRUE(presentFrames(1));
    // The X server shows a swap a little after it returns: ticks go on
    // until the picture is there.
    QImage shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            ticks->tick();
            window->renderer().drain();
            shown = window->screen()->grabWindow(window->winId()).toImage();
            return shown.size() == QSize(320, 180) && shown.pixelColor(160, 10) == QColor(Qt::red);
        },
        std::chrono::seconds(20)))
        << "top centre shows " << shown.pixelColor(160, 10).name().toStdString();
    EXPECT_EQ(shown.pixelColor(160, 170), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red)) << "the whole drawable is covered";
}

TEST_F(DisplayOutputWindowTest, AnOverlayIsBlendedOverEveryFrameUntilRemoved)
{
    bus->publish(media::ProgramLayerID::masterCanvas(), redOverBlue(64, 36), 0.0);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->isShowingFrames(); }));
    // Half the window's size: stretched to the drawable. Opaque green on
    // the left quarter, half-transparent white on the right, clear between.
    QImage overlay(160, 90, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 40; ++x)
            overlay.setPixelColor(x, y, QColor(0, 255, 0));
        for (int x = 120; x < 160; ++x)
            overlay.setPixelColor(x, y, QColor(255, 255, 255, 128));
    }
    window->setOverlay(overlay);
    const auto shownAt = [&](QPoint at, const std::function<bool(const QColor&)>& expected) {
        QImage shown;
        const bool seen = test::waitUntil(
            [&] {
                ticks->tick();
                window->renderer().drain();
                shown = window->screen()->grabWindow(window->winId()).toImage();
                return shown.size() == QSize(320, 180) && expected(shown.pixelColor(at));
            },
            std::chrono::seconds(20));
        return seen ? testing::AssertionSuccess()
                    : testing::AssertionFailure() << "shows " << shown.pixelColor(at).name().toStdString();
    };
    EXPECT_TRUE(shownAt({20, 10}, [](const QColor& c) { return c == QColor(0, 255, 0); })) << "opaque overlay";
    EXPECT_TRUE(shownAt({160, 10}, [](const QColor& c) { return c == QColor(Qt::red); })) << "clear overlay";
    EXPECT_TRUE(shownAt({300, 170}, [](const QColor& c) {
        return std::abs(c.red() - 128) <= 2 && std::abs(c.green() - 128) <= 2 && std::abs(c.blue() - 255) <= 2;
    })) << "half white over blue";

    // A change said to be in the middle only: the middle is uploaded again,
    // the rest of the texture is kept (the image's cleared left quarter
    // lies outside the change and still shows green).
    QImage changed = overlay;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 40; ++x)
            changed.setPixelColor(x, y, Qt::transparent);
        for (int x = 60; x < 100; ++x)
            changed.setPixelColor(x, y, QColor(255, 0, 255));
    }
    window->setOverlay(changed, QRect(60, 0, 40, 90));
    EXPECT_TRUE(shownAt({160, 10}, [](const QColor& c) { return c == QColor(255, 0, 255); })) << "the changed part";
    EXPECT_TRUE(shownAt({20, 10}, [](const QColor& c) { return c == QColor(0, 255, 0); })) << "outside the change";

    window->setOverlay(QImage());
    EXPECT_TRUE(window->overlay().isNull());
    EXPECT_TRUE(shownAt({20, 10}, [](const QColor& c) { return c == QColor(Qt::red); })) << "removed";
}

TEST_F(DisplayOutputWindowTest, HiddenWindowDrawsNothingOnTicks)
{
    bus->publish(media::ProgramLayerID::masterCanvas(), redOverBlue(8, 8), 0.0);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->isShowingFrames(); }));
    ASSERT_TRUE(presentFrames(1));
    window->hide();
    ASSERT_TRUE(test::waitUntil([&] { return !window->isShowingFrames(); }));
    const qint64 before = window->presentedFrames();
    for (int i = 0; i < 5; ++i) {
        ticks->tick();
        window->renderer().drain();
    }
    EXPECT_EQ(window->presentedFrames(), before);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->isShowingFrames(); }));
    EXPECT_TRUE(presentFrames(before + 1)) << "drawing resumes on the next tick";
}

TEST_F(DisplayOutputWindowTest, NoFrameIsDrawnWhileAGpuJobRunsOnTheSoftwareRasteriser)
{
    // Regression: the GPU thread's read-back checked the window's scenes
    // while the render queue freed them, and crashed.
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedDevice();
    if (!device->isSoftwareRenderer())
        GTEST_SKIP() << "the lock serves the software rasteriser only: " << device->description().toStdString();
    bus->publish(media::ProgramLayerID::masterCanvas(), redOverBlue(64, 36), 0.0);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return window->isShowingFrames(); }));
    ASSERT_TRUE(presentFrames(1));
    const qint64 before = window->presentedFrames();

    // Inside, the job waits this long for a frame; before the lock one came
    // at once.
    constexpr std::chrono::milliseconds kInsideFor{400};
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool drawnDuringJob = false;
    auto commands = device->makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("holding"), [&](platform::GpuContext& context) {
        context.gl.glFlush();
        {
            std::lock_guard guard(lock);
            inside = true;
        }
        changed.notify_all();
        const auto until = std::chrono::steady_clock::now() + kInsideFor;
        while (std::chrono::steady_clock::now() < until && !drawnDuringJob) {
            drawnDuringJob = window->presentedFrames() > before;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return model::Result<void>();
    });
    commands->commit();
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return inside; });
    }
    ticks->tick();
    commands->waitUntilCompleted();
    EXPECT_FALSE(drawnDuringJob) << "the window drew while the GPU job ran";
    EXPECT_TRUE(presentFrames(before + 1)) << "the frame is drawn once the job is done";
}

TEST_F(DisplayOutputWindowTest, DrawableKeepsAtLeastOnePixel)
{
    window->resize(0, 0);
    EXPECT_GE(window->drawableSize().width(), 1);
    EXPECT_GE(window->drawableSize().height(), 1);
}

}  // namespace
}  // namespace tv::output
