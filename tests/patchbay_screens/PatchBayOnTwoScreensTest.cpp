// The patch bay end to end on an X display with two screens
// (scripts/with-two-screens.sh; its own CTest entry): on the application's
// wiring, output 1 is patched to the second screen through the inspector's
// Output menu and the windows are opened; the test card's red tile covers
// the program and the keystone switch is turned on; the top-left handle is dragged to
// (0.25, 0.25) on the live preview. What the second screen shows is red in
// its middle and black near its top-left corner.

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "support/TestSupport.h"
#include "ui/PanelServices.h"
#include "ui/common/DisclosureSection.h"
#include "ui/common/SwitchButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"
#include "ui/outputsettings/TestCardGeneratorCardView.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

QImage screenShows(QScreen& screen)
{
    return screen.grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PatchBayOnTwoScreens, ADraggedCornerShowsOnThePatchedScreen)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run under scripts/with-two-screens.sh";
    app::Application application{ui::makeShellPresenters()};
    PanelServices services;
    services.hub = &application.playlistManager();
    services.settings = &application.settings();
    services.interfaceState = &application.uiState();
    services.routing = [&application] { return application.routingManager(); };
    OutputPatchBayWindowController::Options options;
    options.sdiAvailable = [] { return false; };
    OutputPatchBayWindowController patchBay(services, options);
    output::OutputRoutingManager& routing = *application.routingManager();
    if (routing.canvasDisplays().isEmpty())
        routing.appendCanvasDisplay();
    while (routing.canvasDisplays().size() > 1) {
        routing.setSelectedScreenIndex(routing.canvasDisplays().size() - 1);
        routing.removeSelectedDisplay();
    }
    routing.setSelectedScreenIndex(0);
    patchBay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(patchBay.window()));

    // 1. Output 1 to the second screen, windows open.
    QComboBox& outputMenu = *patchBay.view()->inspector()->outputMenu();
    const int second = outputMenu.findText(QStringLiteral("(1280x720)"), Qt::MatchEndsWith);
    ASSERT_GE(second, 0);
    outputMenu.setCurrentIndex(second);
    Q_EMIT outputMenu.activated(second);
    ASSERT_TRUE(routing.canvasDisplays()[0].boundPhysicalDisplayID);
    playout::PlaylistManager& hub = application.playlistManager();
    hub.services().outputWindows->openOutputWindows();

    // 2. The red field over the program and keystone on, through the cards.
    patchBay.view()->patternGroup()->setOpen(true);
    QCoreApplication::processEvents();
    CardButton* redField = patchBay.view()->testCardCard()->tileForKey(QStringLiteral("RedField"));
    ASSERT_NE(redField, nullptr);
    QTest::mouseClick(redField, Qt::LeftButton);
    EXPECT_EQ(application.uiState().selectedTestPattern(), QStringLiteral("RedField"));
    EXPECT_TRUE(application.uiState().globalPatternOverlay());
    if (!routing.isKeystoneEnabled())
        QTest::mouseClick(patchBay.view()->fitCard()->keystoneSwitch(), Qt::LeftButton);
    ASSERT_TRUE(routing.isKeystoneEnabled());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // 3. The top-left handle to (0.25, 0.25).
    OutputCanvasPreview& preview = *patchBay.view()->preview();
    const QRectF tile = preview.tileRect();
    const QPoint from = preview.handleCentre(OutputCanvasPreview::Corner::topLeft).toPoint();
    const QPoint to = (tile.topLeft() + QPointF(tile.width() * 0.25, tile.height() * 0.25)).toPoint();
    QTest::mousePress(&preview, Qt::LeftButton, {}, from);
    QTest::mouseMove(&preview, to);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
    const QPointF corner = routing.keystoneCorner(0, OutputCanvasPreview::Corner::topLeft);
    EXPECT_NEAR(corner.x(), 0.25, 1.0 / tile.width());
    EXPECT_NEAR(corner.y(), 0.25, 1.0 / tile.height());

    QScreen& screen = *QGuiApplication::screens()[1];
    QImage shown;
    const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 70 && c.blue() < 70; };
    const auto black = [](const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
    const bool warped = tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            shown = screenShows(screen);
            const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
            const QColor nearCorner = shown.pixelColor(shown.width() / 20, shown.height() / 20);
            return red(middle) && black(nearCorner);
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(warped) << "middle " << shown.pixelColor(shown.width() / 2, shown.height() / 2).name().toStdString()
                        << ", near the corner "
                        << shown.pixelColor(shown.width() / 20, shown.height() / 20).name().toStdString();
    hub.services().outputWindows->closeAllWindows();
    patchBay.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tv::ui
