// The grid and the HUD over the program output windows: painted into each
// window's overlay at its drawable size when they change, at most once a
// second; the HUD's close button in an output window switches the HUD off;
// switched off, the windows' overlays are removed.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "media/FrameBus.h"
#include "output/DisplayOutputWindow.h"
#include "output/OutputRoutingManager.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "ui/monitors/OutputOverlayPainting.h"
#include "ui/monitors/OutputWindowOverlays.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

using namespace std::chrono_literals;

// Each test gets two shown output windows of different sizes and a services bundle wired to the
// fixture's hub, UI state and routing. The overlays object is built only in makeOverlays, so a
// test can set the grid or HUD flags before or after construction.
class OutputOverlays : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // The windows have to be shown and exposed before their overlays can be read, so the test
        // runs only on the xcb platform.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        output::OutputRoutingManager::Options routingOptions;
        routingOptions.defaults = store.get();
        routingOptions.errorManager = &errors.manager();
        routing = std::make_unique<output::OutputRoutingManager>(routingOptions);
        services.hub = &hub();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
        // Routing is handed over as a function that returns the current pointer, not as a pointer
        // held once.
        services.routing = [this] { return routing.get(); };
        // Builds the list anew on each call from the fixture's windows vector, which owns the
        // windows; the list holds non-owning pointers into it.
        services.outputWindows = [this] {
            std::vector<output::DisplayOutputWindow*> open;
            for (const auto& window : windows)
                open.push_back(window.get());
            return open;
        };
        // The two sizes differ (640 x 360 and 320 x 180), so a grid painted at one shared size
        // would fail the per-window size checks. The narrower one is 320 wide, which is the lower
        // bound the first test asserts.
        for (QRect geometry : {QRect(40, 40, 640, 360), QRect(700, 40, 320, 180)}) {
            output::DisplayOutputWindow::Options options;
            options.renderer.frameBus = &bus;
            options.renderer.errorManager = &errors.manager();
            // Each window gets its own hand-driven tick source, so no real timer ticks during a
            // test.
            options.tickSource = std::make_shared<platform::ManualTickSource>();
            auto window = std::make_unique<output::DisplayOutputWindow>(std::move(options));
            window->setGeometry(geometry);
            window->show();
            // A window that never gets exposed ends SetUp here, and the test body does not run.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            windows.push_back(std::move(window));
        }
    }
    void TearDown() override
    {
        // The overlays go first, while the windows that their services list points into still
        // exist; the hub goes last.
        overlays.reset();
        windows.clear();
        destroyHub();
    }

    void makeOverlays()
    {
        OutputWindowOverlays::Options options;
        // The fixture's clock is both the scheduler and the time source, so every delayed paint
        // runs only when a test advances or runs that clock.
        options.scheduler = &clock;
        options.clock = [this] { return clock.now(); };
        overlays = std::make_unique<OutputWindowOverlays>(services, options);
        // Runs whatever construction scheduled for the current time. With the grid already on,
        // this gives one paint per window, which is the count of 2 the throttling test starts
        // from.
        clock.runDue();
    }
    // A pixel counts as green when it is clearly visible and green dominates, e.g. (0, 200, 0,
    // 255) passes, while a transparent pixel or a grey (100, 100, 100) does not.
    static bool isGreen(const QColor& c) { return c.alpha() > 60 && c.green() > 2 * c.red(); }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::UIStateController> state;
    std::unique_ptr<output::OutputRoutingManager> routing;
    media::FrameBus bus{nullptr};
    PanelServices services;
    std::vector<std::unique_ptr<output::DisplayOutputWindow>> windows;
    std::unique_ptr<OutputWindowOverlays> overlays;
};

TEST_F(OutputOverlays, EachWindowGetsTheGridAtItsOwnSize)
{
    makeOverlays();
    EXPECT_TRUE(windows[0]->overlay().isNull()) << "nothing to show, nothing handed over";
    state->setShowCalibrationGrid(true);
    // No paint has happened yet, so the change is painted at the current time without any wait.
    clock.runDue();
    for (const auto& window : windows) {
        const QImage overlay = window->overlay();
        ASSERT_FALSE(overlay.isNull());
        EXPECT_EQ(overlay.size(), window->drawableSize());
        // The 320-pixel minimum keeps x + 6 inside the image and keeps an eighth of the width
        // clear of the next column line.
        ASSERT_GE(overlay.width(), 320) << "the window's own size";
        // An 8-column grid: the first inner vertical an eighth of the way in.
        const int x = overlay.width() / 8;
        // E.g. in the 640 x 360 window the line is looked for at x 80, row 150; in the 320 x 180
        // window at x 40, row 75.
        EXPECT_TRUE(isGreen(overlay.pixelColor(x, overlay.height() * 5 / 12))) << "a grid line at x " << x;
        // Six pixels right of the line (86 in the wider window) must be clear of it.
        EXPECT_FALSE(isGreen(overlay.pixelColor(x + 6, overlay.height() * 5 / 12))) << "between lines";
    }
    // The HUD card is a fixed rectangle in window coordinates, so its centre can be probed in any
    // window; alpha under 60 there means no card was drawn.
    const QRectF card = output_overlay::hudCard();
    EXPECT_LT(windows[0]->overlay().pixelColor(card.center().toPoint()).alpha(), 60) << "no HUD while it is off";
}

TEST_F(OutputOverlays, ChangesArePaintedAtMostOnceASecond)
{
    // The grid is on before construction, so construction itself paints both windows.
    state->setShowCalibrationGrid(true);
    makeOverlays();
    const int painted = overlays->paintCount();
    // One paint per window: two windows, two paints.
    ASSERT_EQ(painted, 2);
    // Timeline from the last paint at t: a change at t + 300 ms has to wait, nothing is painted at
    // t + 999 ms, and both windows are painted at t + 1000 ms.
    clock.advance(300ms);
    state->setShowResolutionHUD(true);
    clock.runDue();
    EXPECT_EQ(overlays->paintCount(), painted) << "a change 0.3 s after a paint waits";
    clock.advance(699ms);
    EXPECT_EQ(overlays->paintCount(), painted);
    // No runDue follows, so advancing the clock runs the due repaint by itself.
    clock.advance(1ms);
    EXPECT_EQ(overlays->paintCount(), painted + 2) << "one second after the last paint";
    const QPoint inCard = output_overlay::hudCard().center().toPoint();
    // An alpha above 200 at the card's centre means the HUD's opaque card is now in the overlay.
    EXPECT_GT(windows[0]->overlay().pixelColor(inCard).alpha(), 200) << "the HUD's card";
    // Five more seconds with no change bring no paint, so repaints come from changes and not from
    // a repeating timer.
    clock.advance(5s);
    EXPECT_EQ(overlays->paintCount(), painted + 2) << "nothing changed, nothing painted";
}

// Every window's HUD read STRETCH: no window passed the index of its output.
TEST_F(OutputOverlays, EachWindowsHudReadsTheScaleModeOfItsOwnOutput)
{
    // Pads the list to two entries by copying the last one, or a default entry when the list is
    // empty, so that each window has an output of its own to read.
    QList<model::CanvasDisplayConfig> outputs = routing->canvasDisplays();
    while (outputs.size() < 2)
        outputs.append(outputs.isEmpty() ? model::CanvasDisplayConfig() : outputs.back());
    // The stored modes are lower case; the HUD row shows them upper case, e.g. "fill" reads FILL.
    outputs[0].screenFitMode = QStringLiteral("fill");
    outputs[1].screenFitMode = QStringLiteral("fit");
    routing->setCanvasDisplays(outputs);
    // The indices match the entries' order, so window 0 should read FILL and window 1 should read
    // FIT.
    windows[0]->renderer().setScreenIndex(0);
    windows[1]->renderer().setScreenIndex(1);
    state->setShowResolutionHUD(true);
    makeOverlays();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Content for output i, built the same way the overlays should build it for window i.
        const output_overlay::Content own = output_overlay::currentContent(services, qint64(i));
        EXPECT_EQ(own.rows.scaleMode, i == 0 ? QStringLiteral("FILL") : QStringLiteral("FIT"));
        // The expected image is rendered at the window's drawable size and pixel ratio, and both
        // images are converted to one format so that only their pixels are compared.
        const QImage expected =
            output_overlay::render(windows[i]->drawableSize(), windows[i]->devicePixelRatio(), own);
        EXPECT_EQ(windows[i]->overlay().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << "window " << i << " shows its own output's row";
    }
}

// The grid had no corner labels and no centre mark.
TEST_F(OutputOverlays, TheGridCarriesItsCornerLabelsAndItsCentreMark)
{
    // Rendered with no window at 1920 x 1080 and ratio 1, with only the content's first flag set
    // and no rows.
    const QImage grid = output_overlay::render(QSize(1920, 1080), 1.0, {true, false, {}});
    ASSERT_FALSE(grid.isNull());
    // Each corner label's dark plate, 20 points in from its corner, and
    // green text on it (about the plate's middle line).
    const QPoint plates[] = {{26, 32}, {1920 - 26, 32}, {26, 1080 - 32}, {1920 - 26, 1080 - 32}};
    for (const QPoint at : plates) {
        EXPECT_GT(grid.pixelColor(at).alpha(), 150) << at.x() << "," << at.y();
        int green = 0;
        // Scans 60 columns inward from each plate (leftward for plates right of x 960) over 13
        // rows, which is 780 samples; more than 10 green ones count as label text.
        for (int dx = 0; dx < 60; ++dx) {
            for (int dy = -6; dy <= 6; ++dy)
                green += isGreen(grid.pixelColor(at + QPoint(at.x() < 960 ? dx : -dx, dy))) ? 1 : 0;
        }
        EXPECT_GT(green, 10) << "a label at " << at.x() << "," << at.y();
    }
    // The CENTER plate in the middle, and its 60-point circle around it
    // (looked for off the grid's lines and diagonals).
    EXPECT_GT(grid.pixelColor(960, 540).alpha(), 150);
    // A 5 x 5 neighbourhood tolerates anti-aliasing and a circle drawn a pixel off.
    const auto greenNear = [&](QPoint centre) {
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                if (isGreen(grid.pixelColor(centre + QPoint(dx, dy))))
                    return true;
            }
        }
        return false;
    };
    // The offset (21, -21) from the centre (960, 540) lies about 29.7 points away, on a circle 60
    // points across.
    EXPECT_TRUE(greenNear({981, 519})) << "the circle above the label, to the right";
    EXPECT_TRUE(greenNear({939, 561})) << "and below it, to the left";
    // The offset (40, -40) lies about 56.6 points away, well outside that circle.
    EXPECT_FALSE(greenNear({1000, 500})) << "outside the circle";
}

TEST_F(OutputOverlays, TheHudsCloseButtonWorksInAnOutputWindowAndOffRemovesTheOverlays)
{
    // The HUD is on before construction, so both windows start with the card painted.
    state->setShowResolutionHUD(true);
    makeOverlays();
    output::DisplayOutputWindow& window = *windows[1];
    // Ten points right of and twenty below the card's bottom-left corner, so the click lands
    // outside the card.
    const QPoint elsewhere = output_overlay::hudCard().bottomLeft().toPoint() + QPoint(10, 20);
    QTest::mouseClick(&window, Qt::LeftButton, {}, elsewhere);
    EXPECT_TRUE(state->showResolutionHUD()) << "a click beside the button";
    // The close rectangle's centre, in the same window coordinates as the card.
    QTest::mouseClick(&window, Qt::LeftButton, {}, output_overlay::hudCloseRect().center().toPoint());
    EXPECT_FALSE(state->showResolutionHUD());
    // Switching the HUD off is also written to the defaults store under this key.
    EXPECT_EQ(store->boolValue(QStringLiteral("showResolutionHUD")), false) << "stored";
    // One second lets the throttled repaint run. With the HUD off and the grid never switched on,
    // both windows are left with null overlays.
    clock.advance(1s);
    EXPECT_TRUE(window.overlay().isNull()) << "nothing left to show";
    EXPECT_TRUE(windows[0]->overlay().isNull());
}

}  // namespace
}  // namespace tv::ui
