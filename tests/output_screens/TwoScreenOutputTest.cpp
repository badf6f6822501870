// Program output windows on two real screens: an X display with a 1920 x
// 1080 and a 1280 x 720 screen (scripts/with-two-screens.sh; its own CTest
// entry). The screens' display numbers differ and never change from run to
// run; a 2 x 1 video wall puts each half full screen on its screen, drawn
// from a render thread, with the keystone and edge blend visible in what
// the screen shows; closing the last window stops SDI; a window moved to
// the other screen draws there with a context of that screen.

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DisplayNumber.h"
#include "output/DisplayOutputContext.h"
#include "output/DisplayOutputWindow.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputWindow.h"
#include "output/ScreenProvider.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"

#include "output/ProjectOutputFakes.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// The numbers of the first and second screen named "screen" with no
// manufacturer or serial (what Xvfb reports): fixed for good, since
// projects store them.
constexpr quint32 kFirstXvfbScreen = 0xeb46ef0f;
constexpr quint32 kSecondXvfbScreen = 0xe66b5fc2;

class TwoScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs an X display with two screens (scripts/with-two-screens.sh)";
    }
};

TEST_F(TwoScreens, DisplayNumbersDifferAndAreStable)
{
    const QList<ScreenInfo> screens = QtScreenProvider().screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_NE(screens[0].displayNumber, screens[1].displayNumber);
    EXPECT_NE(screens[0].displayNumber, 0u);
    EXPECT_EQ(screens[0].identity, screens[1].identity) << "Xvfb names both screens alike";
    EXPECT_EQ(screens[0].displayNumber, displayNumber(screens[0].identity, 1));
    EXPECT_EQ(screens[1].displayNumber, displayNumber(screens[1].identity, 2));
    EXPECT_EQ(QtScreenProvider().screens()[1].displayNumber, screens[1].displayNumber);
    EXPECT_EQ(screens[0].displayNumber, kFirstXvfbScreen) << screens[0].identity.name.toStdString();
    EXPECT_EQ(screens[1].displayNumber, kSecondXvfbScreen);
}

// A context that records the refresh rates the displays report.
class RecordingContext final : public DisplayOutputContext {
public:
    std::shared_ptr<const OutputRoutingSnapshot> routingSnapshot() const override { return snapshot; }
    bool isBlackout() const override { return false; }
    bool hasRoutedCue(qint64) const override { return false; }
    void setMainOutputFPS(double) override {}
    void setDisplayRefreshRateHz(int hertz) override { refreshRates.push_back(hertz); }

    std::shared_ptr<const OutputRoutingSnapshot> snapshot = std::make_shared<OutputRoutingSnapshot>();
    std::vector<int> refreshRates;  // main thread
};

// A canvas 64 x 16: red on the left half, blue on the right.
std::shared_ptr<media::PixelBuffer> canvas()
{
    auto buffer = media::PixelBuffer::create(64, 16, media::PixelFormat::bgra8);
    for (int y = 0; y < 16; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < 64; ++x) {
            const bool left = x < 32;
            row[4 * x + 0] = left ? 0 : 255;  // B
            row[4 * x + 1] = 0;
            row[4 * x + 2] = left ? 255 : 0;  // R
            row[4 * x + 3] = 255;
        }
    }
    buffer->markModified();
    return buffer;
}

QImage grab(const QWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(TwoScreens, VideoWallPutsEachHalfFullScreenOnItsScreen)
{
    if (!media::FrameBus::shared().device())
        GTEST_SKIP() << "no GPU device";
    const QList<ScreenInfo> screens = QtScreenProvider().screens();
    test::RecordingProjectOutputHost host;
    model::CanvasDisplayConfig left;
    left.id = QUuid::createUuid();
    left.name = QStringLiteral("Left");
    left.roleLabel = QStringLiteral("OUT 1");
    left.resolution = QStringLiteral("1920x1080");
    left.boundPhysicalDisplayID = screens[0].displayNumber;
    left.sliceOriginX = 0.0;
    left.sliceWidth = 0.5;
    left.blendOverlapRight = 480;  // fades out towards the right edge
    model::CanvasDisplayConfig right = left;
    right.id = QUuid::createUuid();
    right.name = QStringLiteral("Right");
    right.roleLabel = QStringLiteral("OUT 2");
    right.resolution = QStringLiteral("1280x720");
    right.boundPhysicalDisplayID = screens[1].displayNumber;
    right.sliceOriginX = 0.5;
    right.blendOverlapRight = std::nullopt;
    // The top-left corner pulled in: the keystone leaves that corner empty.
    right.keystoneTLX = 0.25;
    right.keystoneTLY = 0.25;
    host.displays = {left, right};

    struct Context final : DisplayOutputContext {
        std::shared_ptr<const OutputRoutingSnapshot> snapshot;
        std::shared_ptr<const OutputRoutingSnapshot> routingSnapshot() const override { return snapshot; }
        bool isBlackout() const override { return false; }
        bool hasRoutedCue(qint64) const override { return false; }
        void setMainOutputFPS(double) override {}
        void setDisplayRefreshRateHz(int) override {}
    };
    auto context = std::make_shared<Context>();
    auto snapshot = std::make_shared<OutputRoutingSnapshot>();
    snapshot->canvasDisplays = host.displays;
    context->snapshot = snapshot;
    host.context = context;

    std::vector<std::shared_ptr<platform::ManualTickSource>> ticks;
    ProjectOutputController::Options options;
    options.host = &host;
    options.makeTickSource = [&ticks] { return ticks.emplace_back(std::make_shared<platform::ManualTickSource>()); };
    ProjectOutputController controller(std::move(options));
    controller.openOutputWindows();
    ASSERT_EQ(controller.windows().size(), 2u);
    ProjectOutputWindow& first = *controller.windows()[0];
    ProjectOutputWindow& second = *controller.windows()[1];
    pauseLeakChecksOnRenderQueue(first);
    pauseLeakChecksOnRenderQueue(second);
    EXPECT_EQ(first.screen(), QGuiApplication::screens()[0]);
    EXPECT_EQ(second.screen(), QGuiApplication::screens()[1]);
    EXPECT_EQ(first.geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(second.geometry(), QRect(0, 0, 1280, 720));
    ASSERT_TRUE(test::waitUntil([&] { return first.isShowingFrames() && second.isShowingFrames(); },
                                std::chrono::seconds(20)));

    media::FrameBus::shared().publish(media::ProgramLayerID::masterCanvas(), canvas(), 0.0);
    // Ticks until both windows have presented a frame (a region render of
    // the first frames may still be compiling its program).
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto& source : ticks)
                source->tick();
            return first.presentedFrames() > 0 && second.presentedFrames() > 0;
        },
        std::chrono::seconds(60)));
    // The X server shows a swap a little after it returns: ticks go on
    // until both screens show their half.
    QImage shownLeft;
    QImage shownRight;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto& source : ticks)
                source->tick();
            first.renderer().drain();
            second.renderer().drain();
            shownLeft = grab(first);
            shownRight = grab(second);
            return shownLeft.pixelColor(400, 540).red() > 240 && shownRight.pixelColor(900, 500).blue() > 240;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(shownLeft.size(), QSize(1920, 1080));
    ASSERT_EQ(shownRight.size(), QSize(1280, 720));
    // Left: red, fading towards black across the blend zone on the right.
    const QColor leftCentre = shownLeft.pixelColor(400, 540);
    EXPECT_GT(leftCentre.red(), 240);
    EXPECT_LT(leftCentre.blue(), 16);
    EXPECT_LT(shownLeft.pixelColor(1915, 540).red(), 40) << "edge blend";
    EXPECT_GT(shownLeft.pixelColor(1700, 540).red(), shownLeft.pixelColor(1900, 540).red());
    // Right: blue, its top-left corner cut away by the keystone.
    const QColor rightCentre = shownRight.pixelColor(900, 500);
    EXPECT_GT(rightCentre.blue(), 240);
    EXPECT_LT(rightCentre.red(), 16);
    EXPECT_EQ(shownRight.pixelColor(20, 20), QColor(Qt::black)) << "keystone";

    controller.closeAllWindows();
    EXPECT_EQ(host.sdiCalls.last(), QStringLiteral("stop"));
}

// A window kept its first screen's context after a move: every later frame
// was drawn (or failed) with a context of the old screen, and that context
// lived on.
TEST_F(TwoScreens, WindowMovedToTheOtherScreenDrawsWithAContextOfThatScreen)
{
    if (!media::FrameBus::shared().device())
        GTEST_SKIP() << "no GPU device";
    QScreen* first = QGuiApplication::screens()[0];
    QScreen* second = QGuiApplication::screens()[1];
    auto context = std::make_shared<RecordingContext>();
    auto ticks = std::make_shared<platform::ManualTickSource>();
    DisplayOutputWindow::Options options;
    options.tickSource = ticks;
    DisplayOutputWindow window(std::move(options), first);
    pauseLeakChecksOnRenderQueue(window);
    window.renderer().setContext(context);  // no index: the whole canvas
    window.setGeometry(0, 0, 320, 180);
    window.show();
    media::FrameBus::shared().publish(media::ProgramLayerID::masterCanvas(), canvas(), 0.0);
    const auto presentsAFrame = [&] {
        const qint64 before = window.presentedFrames();
        return test::waitUntil(
            [&] {
                ticks->tick();
                window.renderer().drain();
                return window.presentedFrames() > before;
            },
            std::chrono::seconds(30));
    };
    ASSERT_TRUE(test::waitUntil([&] { return window.isShowingFrames(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(presentsAFrame());
    const QPointer<QOpenGLContext> firstContext = window.glContext();
    ASSERT_TRUE(firstContext);
    EXPECT_EQ(firstContext->screen(), first);
    const std::size_t reportsBefore = context->refreshRates.size();

    window.setScreen(second);
    window.setGeometry(0, 0, 320, 180);
    EXPECT_EQ(window.screen(), second);
    EXPECT_TRUE(firstContext.isNull()) << "the old screen's context is destroyed, not kept";
    ASSERT_NE(window.glContext(), nullptr);
    EXPECT_EQ(window.glContext()->screen(), second);
    EXPECT_GT(context->refreshRates.size(), reportsBefore) << "the new screen's refresh rate is reported";
    EXPECT_EQ(context->refreshRates.back(), static_cast<int>(std::lround(second->refreshRate())));

    // Qt recreates the native window on the other X screen hidden.
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isShowingFrames(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(presentsAFrame()) << "frames are drawn on the new screen";
    // What the second screen shows: the canvas, red on the left, blue on
    // the right (the X server shows a swap a little after it returns).
    QImage shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            ticks->tick();
            window.renderer().drain();
            shown = grab(window);
            return shown.pixelColor(40, 90).red() > 240 && shown.pixelColor(280, 90).blue() > 240;
        },
        std::chrono::seconds(30)));
    EXPECT_LT(shown.pixelColor(40, 90).blue(), 16);
    EXPECT_LT(shown.pixelColor(280, 90).red(), 16);
}

TEST_F(TwoScreens, ClosingTheLastWindowStopsSdi)
{
    const QList<ScreenInfo> screens = QtScreenProvider().screens();
    test::RecordingProjectOutputHost host;
    model::CanvasDisplayConfig a;
    a.id = QUuid::createUuid();
    a.roleLabel = QStringLiteral("OUT 1");
    a.boundPhysicalDisplayID = screens[0].displayNumber;
    model::CanvasDisplayConfig b = a;
    b.id = QUuid::createUuid();
    b.roleLabel = QStringLiteral("OUT 2");
    b.boundPhysicalDisplayID = screens[1].displayNumber;
    host.displays = {a, b};
    ProjectOutputController::Options options;
    options.host = &host;
    options.makeTickSource = [] { return std::make_shared<platform::ManualTickSource>(); };
    ProjectOutputController controller(std::move(options));
    controller.openOutputWindows();
    ASSERT_EQ(controller.windows().size(), 2u);
    EXPECT_EQ(host.displays[1].hardwareModel, screens[1].displayName);
    controller.windows()[0]->close();
    EXPECT_EQ(host.sdiCalls.size(), 1);
    controller.windows()[0]->close();
    EXPECT_FALSE(host.active);
    EXPECT_EQ(host.sdiCalls.last(), QStringLiteral("stop"));
    test::pumpEvents();
}

}  // namespace
}  // namespace tv::output
