// The patch bay on the application's own wiring: the composition root's
// routing manager, interface state and hub. "Advanced..." shows the window;
// a change of the canvas size travels from the routing manager through the
// hub and the interface state into the window's title.

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "playout/PlaylistManager.h"
#include "ui/PanelServices.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

TEST(PatchBayOnApplication, TheWindowOpensAndItsTitleFollowsTheCanvasSize)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application;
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

}  // namespace
}  // namespace tv::ui
