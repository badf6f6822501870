// The program output windows on the test display, with a recording host
// and a fake screen list (the windows themselves land on the display's one
// screen): which windows open with which titles, levels and colour
// spaces, what opening and closing do to the output state and SDI, and the
// preview's 16:9 resize rule. Needs an X display (scripts/test-env.sh).

#include "model/CanvasDisplayConfig.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputWindow.h"
#include "platform/ManualTickSource.h"

#include "ProjectOutputFakes.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::output {
namespace {

namespace L = ProjectOutputLayout;

// Arbitrary screen numbers; outputs bind to screens by these values.
constexpr quint32 kScreenA = 0x1111;
constexpr quint32 kScreenB = 0x2222;

// The role label shows up in window titles, and the resolution text shows up in preview titles.
model::CanvasDisplayConfig displayProjectOutputController(int number)
{
    model::CanvasDisplayConfig made;
    made.id = QUuid::createUuid();
    made.name = QStringLiteral("Output %1").arg(number);
    made.roleLabel = QStringLiteral("OUT %1").arg(number);
    made.resolution = QStringLiteral("1920x1080");
    return made;
}

class ProjectOutputControllerTest : public ::testing::Test {
protected:
    // Every test opens real windows, so each one is skipped on any platform other than xcb.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (run under scripts/test-env.sh)";
    }

    // The controller reads this fixture's host and screen list through pointers, so a test fills
    // both first. The controller is a local in the test body and is destroyed before the fixture.
    std::unique_ptr<ProjectOutputController> makeController()
    {
        ProjectOutputController::Options options;
        options.host = &host;
        options.screens = &screens;
        // Never ticked: nothing renders.
        options.makeTickSource = [] { return std::make_shared<platform::ManualTickSource>(); };
        return std::make_unique<ProjectOutputController>(std::move(options));
    }

    // Outputs: 0 bound to screen B, 1 bound to a screen that is missing, 2 virtual.
    void threeOutputs()
    {
        host.displays = {displayProjectOutputController(1), displayProjectOutputController(2), displayProjectOutputController(3)};
        host.displays[0].boundPhysicalDisplayID = kScreenB;
        // No test adds a screen with this number.
        host.displays[1].boundPhysicalDisplayID = 0x9999;
        host.displays[2].isVirtualDisplay = true;
    }

    test::RecordingProjectOutputHost host;
    test::FakeScreens screens;
};

TEST_F(ProjectOutputControllerTest, TwoScreensGiveTheBoundOutputFullScreenAndTheVirtualOneAPreview)
{
    screens.add(QStringLiteral("Screen A"), kScreenA);
    screens.add(QStringLiteral("Screen B"), kScreenB);
    threeOutputs();
    const auto controller = makeController();
    // Opening reads host.displays and the screen list, and writes the output state, resolution and
    // SDI calls back into the host.
    controller->openOutputWindows();

    ASSERT_EQ(controller->windows().size(), 2u) << "output 1's screen is missing: no window";
    const ProjectOutputWindow& full = *controller->windows()[0];
    EXPECT_TRUE(full.isFullScreenOutput());
    EXPECT_EQ(full.title(), QStringLiteral("Tessaro Vanta - [OUT 1] Live Program Output"));
    EXPECT_EQ(full.level(), L::WindowLevel::screenSaver);
    EXPECT_TRUE(full.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(full.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // At the screenSaver level, the window's level property reads 1000.
    EXPECT_EQ(full.property(ProjectOutputWindow::kLevelProperty).toInt(), 1000);
    ProjectOutputWindow& preview = *controller->windows()[1];
    EXPECT_FALSE(preview.isFullScreenOutput());
    EXPECT_EQ(preview.title(), QStringLiteral("Tessaro Vanta - [OUT 3] Virtual Output Preview (1920x1080)"));
    EXPECT_EQ(preview.level(), L::WindowLevel::normal);
    // The renderer's screen index is 2, the output's position in host.displays, while its window
    // index is 1.
    EXPECT_EQ(preview.renderer().screenIndex(), 2);

    // Opening writes the bound screen's name back into the host's output list.
    EXPECT_EQ(host.displays[0].hardwareModel, QStringLiteral("Screen B"));
    EXPECT_TRUE(host.active);
    EXPECT_EQ(host.resolution, QStringLiteral("1920x1080"));
    // One start call for two windows.
    EXPECT_EQ(host.sdiCalls,
              QStringList{QStringLiteral("start: DeckLink SDI & Pro Video Playout Stream Active")});

    // Always on top on two screens lifts the preview to the top level too.
    controller->applyAlwaysOnTop(false);
    EXPECT_EQ(preview.level(), L::WindowLevel::screenSaver);
}

TEST_F(ProjectOutputControllerTest, OneScreenGivesEveryOutputAPreviewInTheGrid)
{
    // With a single 1440x900 screen, even output 0, which is bound to it, gets a preview rather
    // than a full-screen window.
    screens.add(QStringLiteral("Screen B"), kScreenB, QRect(0, 0, 1440, 900));
    threeOutputs();
    const auto controller = makeController();
    controller->openOutputWindows();
    ASSERT_EQ(controller->windows().size(), 3u);
    // Grid cells use a bottom-left origin, so each one is flipped against the 900-high screen
    // before it is compared with Qt's top-left window position.
    const L::PreviewGrid grid = L::previewGrid(3, QRectF(0, 0, 1440, 900));
    for (std::size_t i = 0; i < 3; ++i) {
        const ProjectOutputWindow& window = *controller->windows()[i];
        EXPECT_FALSE(window.isFullScreenOutput()) << i;
        const QRectF expected = L::bottomLeftToTopLeft(grid.cell(static_cast<qsizetype>(i)), 900);
        EXPECT_EQ(window.position(), expected.toAlignedRect().topLeft()) << i;
    }
    // Index 2: second row, first column (below index 0 on screen).
    EXPECT_EQ(controller->windows()[2]->x(), controller->windows()[0]->x());
    EXPECT_GT(controller->windows()[2]->y(), controller->windows()[0]->y());
}

TEST_F(ProjectOutputControllerTest, NoCanvasOutputsOpenOneWindowOnTheSelectedScreen)
{
    screens.add(QStringLiteral("Screen A"), kScreenA);
    screens.add(QStringLiteral("Screen B"), kScreenB);
    // Index 1 is Screen B. With no canvas outputs, the controller opens a single OUT 1 window full
    // screen there.
    host.selectedScreen = 1;
    {
        const auto controller = makeController();
        controller->openOutputWindows();
        ASSERT_EQ(controller->windows().size(), 1u);
        EXPECT_TRUE(controller->windows()[0]->isFullScreenOutput());
        EXPECT_EQ(controller->windows()[0]->title(), QStringLiteral("Tessaro Vanta - [OUT 1] Live Program Output"));
        controller->closeAllWindows();
    }
    // Only Screen A remains and index 5 names no screen, so the single window falls back to a
    // preview.
    screens.list.removeLast();
    host.selectedScreen = 5;
    const auto controller = makeController();
    controller->openOutputWindows();
    ASSERT_EQ(controller->windows().size(), 1u);
    const ProjectOutputWindow& window = *controller->windows()[0];
    EXPECT_FALSE(window.isFullScreenOutput());
    EXPECT_EQ(window.title(), QStringLiteral("Tessaro Vanta - [OUT 1] Virtual Output Preview (1920x1080)"));
    // The 1180x680 preview is centred on the 1920x1080 screen: (1920 - 1180) / 2 = 370 and (1080 -
    // 680) / 2 = 200.
    EXPECT_EQ(window.geometry(), QRect(370, 200, 1180, 680));
}

TEST_F(ProjectOutputControllerTest, NoOutputsAndNoScreenOpenNothingYetOutputIsActiveAndSdiStarts)
{
    const auto controller = makeController();
    controller->openOutputWindows();
    EXPECT_TRUE(controller->windows().empty());
    // Output counts as active and SDI starts even when no window opens.
    EXPECT_TRUE(host.active);
    EXPECT_EQ(host.sdiCalls.size(), 1);
}

TEST_F(ProjectOutputControllerTest, ClosingTheLastWindowSwitchesOutputOffAndStopsSdi)
{
    screens.add(QStringLiteral("Screen B"), kScreenB);
    host.displays = {displayProjectOutputController(1), displayProjectOutputController(2)};
    const auto controller = makeController();
    controller->openOutputWindows();
    ASSERT_EQ(controller->windows().size(), 2u);
    controller->windows()[1]->close();
    // A closed window leaves windows() at once.
    EXPECT_EQ(controller->windows().size(), 1u);
    EXPECT_TRUE(host.active) << "one window still open";
    EXPECT_EQ(host.sdiCalls.size(), 1) << "SDI keeps running";
    controller->windows()[0]->close();
    EXPECT_TRUE(controller->windows().empty());
    EXPECT_FALSE(host.active);
    // Closing the last window also clears the host's resolution text.
    EXPECT_TRUE(host.resolution.isEmpty());
    EXPECT_EQ(host.sdiCalls.last(), QStringLiteral("stop"));
    test::pumpEvents();  // the closed windows are deleted
}

TEST_F(ProjectOutputControllerTest, CloseAllClosesEveryWindowWithoutCallbacks)
{
    screens.add(QStringLiteral("Screen B"), kScreenB);
    host.displays = {displayProjectOutputController(1), displayProjectOutputController(2), displayProjectOutputController(3)};
    const auto controller = makeController();
    controller->openOutputWindows();
    // Closes every window in one call, with a single SDI stop.
    controller->closeAllWindows();
    EXPECT_TRUE(controller->windows().empty());
    EXPECT_FALSE(host.active);
    EXPECT_EQ(host.sdiCalls, (QStringList{QStringLiteral("start: DeckLink SDI & Pro Video Playout Stream Active"),
                                          QStringLiteral("stop")}))
        << "one stop, not one per window";
}

TEST_F(ProjectOutputControllerTest, ColourSpacesFollowTheOutputsTextAndThenTheDepthSetting)
{
    screens.add(QStringLiteral("Screen B"), kScreenB);
    host.displays = {displayProjectOutputController(1), displayProjectOutputController(2)};
    // Output 0's text names a colour space and output 1's does not, so output 1 falls back to the
    // 10-bit setting.
    host.displays[0].colorSpace = QStringLiteral("Rec.2020 HDR");
    host.displays[1].colorSpace = QStringLiteral("unknown");
    host.tenBit = true;
    const auto controller = makeController();
    controller->openOutputWindows();
    ASSERT_EQ(controller->windows().size(), 2u);
    EXPECT_EQ(controller->windows()[0]->colorSpace(), L::ColorSpace::bt2020);
    EXPECT_EQ(controller->windows()[1]->colorSpace(), L::ColorSpace::displayP3) << "no screen space on X11";
    // With false, window 0's colour-space property reads sRGB, even though its text named
    // Rec.2020.
    controller->applyColorSpace(false);
    EXPECT_EQ(controller->windows()[0]->property(ProjectOutputWindow::kColorSpaceProperty).toString(),
              QStringLiteral("sRGB"));
}

TEST_F(ProjectOutputControllerTest, DraggedPreviewKeepsSixteenByNineAndAMinimumHeight)
{
    screens.add(QStringLiteral("Screen B"), kScreenB);
    host.displays = {displayProjectOutputController(1)};
    const auto controller = makeController();
    controller->openOutputWindows();
    ASSERT_EQ(controller->windows().size(), 1u);
    ProjectOutputWindow& window = *controller->windows()[0];
    // The X server's configure event for the first geometry must be in
    // before the drag, or it lands after it and resizes the window again.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A 900x360 drag is cut to 16:9 at the dragged height: 360 * 16 / 9 = 640.
    window.resize(900, 360);
    // Polled because the corrected size comes back through window system events.
    ASSERT_TRUE(test::waitUntil([&] { return window.size() == QSize(640, 360); }))
        << window.width() << " x " << window.height();
    // The preview's new size reaches the host as WxH text.
    EXPECT_EQ(host.resolution, QStringLiteral("640x360"));
    // A height of 100 is under the minimum, so height rises to at least 240 and width follows: 240
    // * 16 / 9 = 426.67, which rounds to 427.
    window.resize(300, 100);
    ASSERT_TRUE(test::waitUntil([&] { return window.height() >= 240 && window.width() == 427; }))
        << window.width() << " x " << window.height();
}

}  // namespace
}  // namespace tv::output
