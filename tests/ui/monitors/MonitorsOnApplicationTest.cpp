// The monitor strip on the application's own wiring: the composition root,
// the main window with the strip in its monitors slot; after GO the program
// monitor names the cue on air and shows its picture from the master
// renderer. Ctrl+Shift+F puts the popped-out stage canvas into full screen
// and back only while it is shown, and the grid reaches the program output
// windows the application opens.

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "app/KeyboardHandler.h"
#include "compositor/StageCompositorViewModel.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCParser.h"
#include "control/osc/OSCServer.h"
#include "output/DisplayOutputWindow.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaylistItem.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputWindow.h"
#include "playout/PlaybackEngine.h"
#include "platform/UserDefaults.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectOutputWindows.h"
#include "support/TestSupport.h"
#include "ui/compositor/CompositorBrowserPanels.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/monitors/CompositorCanvasCardView.h"
#include "ui/monitors/GlowingRedDot.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorPanels.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/monitors/StageCompositorCanvasWindowController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QPointer>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Fills the services from the application's own objects. The function-valued members capture the
// application by reference and query it on each call, so the application must outlive the
// services.
PanelServices monitorServicesOf(app::Application& application)
{
    PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.errors = &diagnostics::ErrorManager::shared();
    services.keyboard = &application.keyboardHandler();
    services.displayContext = [&application] { return application.displayContext(); };
    services.stageCompositor = [&application] { return application.stageCompositor(); };
    services.cueAdds = [&application] { return application.cueAdds(); };
    services.routing = [&application] { return application.routingManager(); };
    services.outputWindows = [&application] { return application.outputWindows(); };
    return services;
}

// In compositor mode the strip shows the media browser the root's factory
// makes, left of the stage canvas card; back in playout mode it goes, and the
// next entry makes a new one.
TEST(MonitorsOnApplication, CompositorModeShowsTheMediaBrowserBesideTheCanvasCard)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    PanelServices services = monitorServicesOf(application);
    // The view state is made on the first call with the editor passed then; later calls return the
    // same one. Declared before the window, it is destroyed after it.
    std::unique_ptr<CompositorViewState> viewState;  // made with the first panel, gone after the window
    services.compositorViewState = [&viewState](compositor::StageCompositorViewModel& editor) {
        if (!viewState)
            viewState = std::make_unique<CompositorViewState>(editor, CompositorViewState::Options{});
        return viewState.get();
    };
    // The factory captures services by reference, so the browser it makes sees the
    // compositorViewState hook set above.
    services.mediaBrowser = [&services](compositor::StageCompositorViewModel* model, QWidget* parent) {
        return makeCompositorMediaBrowser(model, services, parent);
    };
    const std::unique_ptr<platform::UserDefaults> windowDefaults = platform::UserDefaults::temporary();
    // A first run already completed in the temporary store, so the window opens as it does for a
    // returning user.
    ASSERT_TRUE(windowDefaults->setBool(u"hasCompletedFirstRun"_s, true).ok());
    services.defaults = windowDefaults.get();
    MainWindow window(services);
    installMonitorPanels(window, services);
    application.attachMainWindow(&window);
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* strip = qobject_cast<MonitorsView*>(window.slotPanel(MainWindow::Slot::monitors));
    ASSERT_NE(strip, nullptr);
    // Before compositor mode is entered, the strip holds no browser.
    EXPECT_EQ(strip->mediaBrowser(), nullptr) << "made before compositor mode was entered";

    application.playlistManager().setIsCompositorMode(true);
    QWidget* browser = strip->mediaBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(tv::test::waitUntil([&] { return browser->isVisible() && strip->canvasCard()->isVisible(); }));
    // QTRY_VERIFY retries until the layout puts the browser's right edge left of the canvas card's
    // left edge.
    QTRY_VERIFY(browser->geometry().right() < strip->canvasCard()->geometry().left());
    EXPECT_GT(browser->width(), 0);

    // Each entry gives a new browser; the one left goes.
    const QPointer<QWidget> first(browser);
    application.playlistManager().setIsCompositorMode(false);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(strip->mediaBrowser(), nullptr);
    application.playlistManager().setIsCompositorMode(true);
    ASSERT_NE(strip->mediaBrowser(), nullptr);
    EXPECT_TRUE(tv::test::waitUntil([&] { return first.isNull(); }));
    EXPECT_TRUE(tv::test::waitUntil([&] { return strip->mediaBrowser()->isVisible(); }));
}

// Ctrl+Shift+F and the OSC command "/compositor/fullscreen" (over loopback,
// to the application's own OSC server) act alike.
TEST(MonitorsOnApplication, CanvasFullScreenKeyAndCommandActOnlyWhileThePoppedOutCanvasIsShown)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    PanelServices services = monitorServicesOf(application);
    // A returning user: the welcome sheet would take the keys.
    const std::unique_ptr<platform::UserDefaults> windowDefaults = platform::UserDefaults::temporary();
    ASSERT_TRUE(windowDefaults->setBool(u"hasCompletedFirstRun"_s, true).ok());
    services.defaults = windowDefaults.get();
    StageCompositorCanvasWindowController canvas(services);
    // The controller presents the detached canvas. It must be cleared before the end of the test,
    // since as a later local it is destroyed before the application.
    application.setDetachedCanvasPresenter(&canvas);
    MainWindow window(services);
    application.attachMainWindow(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    playout::PlaylistManager& hub = application.playlistManager();
    compositor::StageCompositorViewModel* model = application.stageCompositor();
    ASSERT_NE(model, nullptr);
    hub.setIsCompositorMode(true);

    control::ExternalControlManager* control = application.externalControl();
    ASSERT_NE(control, nullptr);
    quint16 port = 0;
    {
        // Binding a throwaway socket to port 0 lets the system pick a free port. The socket closes
        // at the end of the block, leaving the port for the OSC server.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    control->oscServer().setPort(port);
    control->setOSCEnabled(true);
    // No datagram is sent until the server reports it is running.
    ASSERT_TRUE(tv::test::waitUntil([&] { return control->oscServer().isRunning(); }));
    QUdpSocket console;

    // Each trigger returns once the application has taken it in.
    struct Trigger {
        const char* name;
        // fire takes the widget that should receive a key; the OSC trigger ignores it.
        std::function<void(QWidget* focus)> fire;
    };
    const Trigger triggers[] = {
        {"Ctrl+Shift+F",
         [](QWidget* focus) { QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"/compositor/fullscreen",
         [&](QWidget*) {
             // The server counts a message as it hands it to the dispatcher, on this thread.
             const auto before = control->oscServer().stats().delivered;
             // The delivered count, read before the send and waited on after it, makes fire return
             // only once this message has been handed over. No arguments means the message carries
             // only the address.
             const QByteArray datagram = control::OSCParser::encodeMessage(u"/compositor/fullscreen"_s, {});
             // writeDatagram returns the number of bytes written, so a short or failed send fails
             // the test here.
             ASSERT_EQ(console.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
             ASSERT_TRUE(tv::test::waitUntil([&] { return control->oscServer().stats().delivered > before; }));
         }},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        // Each round starts from an attached canvas, whatever state the previous round left.
        if (model->isCanvasDetached())
            model->toggleCanvasDetached();
        // Only while no canvas window exists yet: a trigger must not create one. Later rounds skip
        // this check, because the window then already exists.
        if (!canvas.window()) {
            trigger.fire(&window);
            EXPECT_EQ(canvas.window(), nullptr) << "no window is made by the toggle";
        }
        model->toggleCanvasDetached();
        ASSERT_NE(canvas.window(), nullptr);
        ASSERT_TRUE(canvas.window()->isVisible());
        // Fired at the main window, the trigger enters full screen; fired at the canvas window
        // itself, it leaves. Either focus therefore works.
        trigger.fire(&window);
        EXPECT_TRUE(canvas.window()->windowState().testFlag(Qt::WindowFullScreen));
        trigger.fire(canvas.window());
        EXPECT_FALSE(canvas.window()->windowState().testFlag(Qt::WindowFullScreen)) << "and back";

        // Re-attaching hides the window. A trigger now must neither show it nor make it full
        // screen.
        model->toggleCanvasDetached();
        ASSERT_FALSE(canvas.window()->isVisible());
        trigger.fire(&window);
        EXPECT_FALSE(canvas.window()->isVisible()) << "a hidden window stays hidden";
        EXPECT_FALSE(canvas.window()->windowState().testFlag(Qt::WindowFullScreen));
    }
    // OSC is turned off and the presenter cleared before the hub is terminated and the locals are
    // destroyed.
    control->setOSCEnabled(false);
    application.setDetachedCanvasPresenter(nullptr);
    hub.prepareForTermination();
}

TEST(MonitorsOnApplication, TheGridReachesTheOutputWindowsTheApplicationOpens)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    const PanelServices services = monitorServicesOf(application);
    MainWindow window(services);
    installMonitorPanels(window, services);
    playout::PlaylistManager& hub = application.playlistManager();
    // The grid is turned on before the windows open, so it must also reach windows made after the
    // setting changed.
    application.uiState().setShowCalibrationGrid(true);
    hub.services().outputWindows->openOutputWindows();
    ASSERT_FALSE(application.outputWindows().empty());
    // Every open window's overlay must be non-null and exactly its drawable size. all_of on an
    // empty list would be true, but the assert above rules that out.
    EXPECT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            const auto open = application.outputWindows();
            return std::all_of(open.begin(), open.end(), [](const output::DisplayOutputWindow* w) {
                const QImage overlay = w->overlay();
                return !overlay.isNull() && overlay.size() == w->drawableSize();
            });
        },
        std::chrono::seconds(20)))
        << "every output window got the grid";
    // Windows closed and the grid turned off before the hub shuts down.
    hub.services().outputWindows->closeAllWindows();
    application.uiState().setShowCalibrationGrid(false);
    hub.prepareForTermination();
}

TEST(MonitorsOnApplication, TheProgramMonitorShowsTheCueOnAirAfterGo)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    // The services are filled by hand here, without the routing or outputWindows hooks.
    PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.errors = &diagnostics::ErrorManager::shared();
    services.keyboard = &application.keyboardHandler();
    services.displayContext = [&application] { return application.displayContext(); };
    services.stageCompositor = [&application] { return application.stageCompositor(); };
    services.cueAdds = [&application] { return application.cueAdds(); };
    MainWindow window(services);
    installMonitorPanels(window, services);
    auto* strip = window.findChild<MonitorsView*>();
    ASSERT_NE(strip, nullptr);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    playout::PlaylistManager& hub = application.playlistManager();
    // An image cue made from a fixture file, with a duration of 60, set as the only item,
    // selected, then taken.
    model::PlaylistItem still(QUrl::fromLocalFile(tv::test::fixtureFolder() + u"/audio_cover.png"_s), u"Red Still"_s,
                              model::MediaType::image);
    still.duration = 60;
    hub.setItems({still});
    hub.setSelectedItem(hub.items().front());
    hub.playbackEngine().take();

    ProjectOutputVideoView& monitor = *strip->programMonitor();
    // Waits until the footer names the cue and at least one frame has been presented, with events
    // processed between checks; on failure the footer text is printed.
    ASSERT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return monitor.footerText() == u"Red Still"_s && monitor.picture()->framesPresented() > 0;
        },
        std::chrono::seconds(20)))
        << monitor.footerText().toStdString();
    EXPECT_TRUE(monitor.onAirDot()->isActive());
    // The picture's middle turns the still's red once the renderer has it.
    MonitorPictureSurface& picture = *monitor.picture();
    // The centre in logical coordinates, scaled by the grab's device pixel ratio when the pixel is
    // read.
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            const QImage grab = picture.grab().toImage();
            const QColor c = grab.pixelColor(middle * grab.devicePixelRatio());
            // Red above 200 with green and blue below 60 counts as the still's red.
            return c.red() > 200 && c.green() < 60 && c.blue() < 60;
        },
        std::chrono::seconds(20)))
        << "the still's red on the program monitor";
    hub.prepareForTermination();
}

// The graceful quit (SIGTERM's path: the hub's termination, the log
// writes, then the application goes) with a program output window open and
// rendering: the window's queue drains while the hub takes its parts down.
TEST(MonitorsOnApplication, QuitsWithAnOutputWindowRendering)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    // Held in a unique_ptr, so the application can be destroyed at a chosen point, after finish().
    auto application = std::make_unique<app::Application>(ui::makeShellPresenters());
    playout::PlaylistManager& hub = application->playlistManager();
    playout::OutputWindows* windows = hub.services().outputWindows;
    ASSERT_NE(windows, nullptr);
    windows->openOutputWindows();
    // The cast checks the concrete output type, which is needed to reach its controller and
    // renderer.
    auto* output = dynamic_cast<playout::ProjectOutputWindows*>(windows);
    ASSERT_NE(output, nullptr);
    ASSERT_FALSE(output->controller().windows().empty());
    output::DisplayOutputRenderer& renderer = output->controller().windows().front()->renderer();
    // More than two renders, presented or not, shows that the window's render loop is running
    // before the quit starts.
    ASSERT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            const output::DisplayOutputRenderer::Counters counters = renderer.counters();
            return counters.rendersPresented + counters.rendersUnpresented > 2;
        },
        std::chrono::seconds(20)))
        << "the output window never rendered";
    // Follows the graceful quit's order while the window is still rendering: hub termination, then
    // finish(), then destruction.
    hub.prepareForTermination();
    application->finish();
    application.reset();
}

}  // namespace
}  // namespace tv::ui
