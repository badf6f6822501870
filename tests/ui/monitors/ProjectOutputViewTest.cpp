// The program monitor's output view: the calibration grid's lines where the
// grid puts them, the HUD's close button switching the HUD off, the pin
// shown under the pointer flipping the always-on-top setting, and a quarter
// turn of the output turning picture, grid and HUD but not the pin.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "media/FrameBus.h"
#include "output/OutputRoutingManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "ui/monitors/ProjectOutputView.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

// Each test gets settings, UI state, routing and a frame bus on the fixture's hub; each test
// builds its own view as a local.
class ProjectOutput : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        output::OutputRoutingManager::Options routingOptions;
        routingOptions.defaults = store.get();
        routingOptions.errorManager = &errors.manager();
        routing = std::make_unique<output::OutputRoutingManager>(routingOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
        services.routing = [this] { return routing.get(); };
        services.frameBus = &bus;
    }
    // Only the hub needs tearing down, since the views are locals that are gone by now.
    void TearDown() override { destroyHub(); }

    // The grab is in device pixels, so the logical point is scaled first, e.g. (100, 60) at a
    // ratio of 2 reads pixel (200, 120).
    static QColor colourAt(QWidget& widget, QPointF at)
    {
        const QImage image = widget.grab().toImage();
        return image.pixelColor((at * image.devicePixelRatio()).toPoint());
    }
    // Green above 60 and more than twice the red, e.g. (0, 200, 0) passes and a grey does not.
    static bool isGreenLine(const QColor& c) { return c.green() > 60 && c.green() > 2 * c.red(); }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    std::unique_ptr<output::OutputRoutingManager> routing;
    media::FrameBus bus{nullptr};
    PanelServices services;
};

TEST_F(ProjectOutput, TheGridStandsWhereItsPathPutsItAndTurnsWithTheOutput)
{
    ProjectOutputView view(services);
    view.resize(800, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(isGreenLine(colourAt(view, {100, 60}))) << "no grid while it is off";
    state->setShowCalibrationGrid(true);
    // Lets the view repaint after the state change before it is grabbed.
    QCoreApplication::processEvents();
    // At 800 wide with 8 columns, the verticals fall every 100 px, at 100, 300, 700 and so on; at
    // 450 high with 6 rows, the horizontals fall every 75 px.
    for (double x : {100.0, 300.0, 700.0})
        EXPECT_TRUE(isGreenLine(colourAt(view, {x, 60}))) << "vertical at " << x;
    EXPECT_TRUE(isGreenLine(colourAt(view, {500, 75}))) << "horizontal at 75";
    // The point (150, 40) is 50 px from the nearest vertical and 35 px from the nearest
    // horizontal.
    EXPECT_FALSE(isGreenLine(colourAt(view, {150, 40}))) << "between lines";

    routing->setOutputRotation(90);
    QCoreApplication::processEvents();
    // Turned: the content is 450 x 800 on its side; its verticals (every
    // 450/8 px) run across the widget (y = 225 for the fourth), its
    // horizontals (every 800/6 px) down it (x = 800 - 400 for the third).
    EXPECT_TRUE(isGreenLine(colourAt(view, {580, 225}))) << "a turned vertical";
    EXPECT_TRUE(isGreenLine(colourAt(view, {400, 300}))) << "a turned horizontal";
    // The vertical at x 100 from before the turn is no longer drawn.
    EXPECT_FALSE(isGreenLine(colourAt(view, {100, 60}))) << "the unturned line has gone";
}

TEST_F(ProjectOutput, TheHudsCloseButtonTurnsTheHudOffAlsoWhenTurned)
{
    ProjectOutputView view(services);
    view.resize(800, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // With the HUD off, there is no close button position to report.
    EXPECT_FALSE(view.hudCloseCentre());
    // The HUD is switched back on in each round, so each rotation's close button is tested from
    // the on state.
    for (double rotation : {0.0, 90.0}) {
        routing->setOutputRotation(rotation);
        state->setShowResolutionHUD(true);
        QCoreApplication::processEvents();
        const std::optional<QPointF> close = view.hudCloseCentre();
        ASSERT_TRUE(close);
        // The close point can lie on a child widget, so the click goes to whatever widget is
        // there, at the point mapped into that widget's coordinates.
        QWidget* target = view.childAt(close->toPoint());
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&view, close->toPoint()));
        EXPECT_FALSE(state->showResolutionHUD()) << "turned " << rotation;
    }
    // Turning the HUD off is also written to the defaults store.
    EXPECT_EQ(store->boolValue(QStringLiteral("showResolutionHUD")), false) << "stored";
}

TEST_F(ProjectOutput, ThePinShowsUnderThePointerFlipsTheSettingAndNeverTurns)
{
    ProjectOutputView view(services);
    view.resize(800, 450);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAbstractButton* pin = view.pinButton();
    // The pin stays hidden until the pointer enters the view.
    EXPECT_FALSE(pin->isVisible());
    // A synthetic enter event at (400, 200) stands for the pointer moving over the view.
    QEnterEvent enter(QPointF(400, 200), QPointF(400, 200), view.mapToGlobal(QPointF(400, 200)));
    QCoreApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Enable Always on Top"));
    // Saved before the turn, so the geometry can be compared after the rotation.
    const QRect unturned = pin->geometry();
    // The click switches the always-on-top setting on, and the tooltip then offers to disable it.
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(appSettings->isProjectOutputAlwaysOnTop());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Disable Always on Top"));
    routing->setOutputRotation(90);
    QCoreApplication::processEvents();
    EXPECT_EQ(pin->geometry(), unturned) << "the pin stays in the top right corner";
    // A leave event hides the pin again.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(pin->isVisible());
}

}  // namespace
}  // namespace tv::ui
