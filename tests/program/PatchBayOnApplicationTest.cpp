// The patch bay on the application's own wiring: the composition root's
// routing manager, interface state and hub. "Advanced..." shows the window;
// a change of the canvas size travels from the routing manager through the
// hub and the interface state into the window's title. A closed window goes
// with the patch bay that made it.

#include "ApplicationWindows.h"

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "playout/PlaylistManager.h"
#include "ui/PanelServices.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

TEST(PatchBayOnApplication, TheWindowOpensAndItsTitleFollowsTheCanvasSize)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.routing = [&application] { return application.routingManager(); };
    OutputPatchBayWindowController::Options options;
    options.sdiAvailable = [] { return false; };
    OutputPatchBayWindowController patchBay(services, options);
    patchBay.followTitleUpdates(application.uiState());
    services.showPatchBay = [&patchBay] { patchBay.show(); };

    services.showPatchBay();
    QWidget* window = patchBay.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    output::OutputRoutingManager& routing = *application.routingManager();
    EXPECT_EQ(window->windowTitle(), OutputPatchBayWindowController::windowTitle(routing.effectiveCanvasWidth(),
                                                                                 routing.effectiveCanvasHeight()));
    routing.setEffectiveCanvasWidth(3840);
    routing.setEffectiveCanvasHeight(2160);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("[3840 x 2160]")))
        << window->windowTitle().toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(patchBay.view()->canvasLine().startsWith(QStringLiteral("3840 \u00D7 2160 px")));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window closed just before its application went was left to a deletion
// that no event loop ran, past the patcher its views call: the refresh it
// had queued ran on the gone patcher under the next application of the
// process and crashed.
TEST(PatchBayOnApplication, AClosedWindowGoesWithThePatchBayThatMadeIt)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    QPointer<QWidget> closed;
    {
        tv::test::ApplicationWindows app;
        ASSERT_TRUE(app.show({1280, 720}));
        app.services().showPatchBay();
        closed = app.windows.patchBay().window();
        ASSERT_FALSE(closed.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(closed));
        closed->close();
        ASSERT_EQ(app.windows.patchBay().window(), nullptr);
        // A change the closed window still hears queues a refresh of it.
        app.application.routingManager()->setEffectiveCanvasWidth(3840);
    }
    EXPECT_TRUE(closed.isNull()) << "the closed window outlived the patch bay";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tv::ui
