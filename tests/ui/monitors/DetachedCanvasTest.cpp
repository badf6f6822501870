// The stage canvas popped out: the card's pop-out opens one window of
// 960 x 600 (kept and shown again), re-dock hides it, its own close re-docks
// on the next turn, full screen acts only while it is shown; the card's
// placeholder, buttons, size and footer follow the model.

#include "app/HubStageCompositorHost.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "compositor/StageCompositorViewModel.h"
#include "media/FrameBus.h"
#include "model/CompositionTimeline.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/monitors/CompositorCanvasCardView.h"
#include "ui/monitors/PanelButton.h"
#include "ui/monitors/StageCompositorCanvasWindowController.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Fixture that wires one canvas-window controller and one compositor view model to the playout
// hub. The card and the controller both act through the model's detached flag.
class DetachedCanvas : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // The test skips rather than fails without an X display, since every test here shows real
        // windows.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.errors = &errors.manager();
        services.frameBus = &bus;
        controller = std::make_unique<StageCompositorCanvasWindowController>(services);
        compositor::StageCompositorViewModel::Options options;
        options.host = std::make_shared<app::HubStageCompositorHost>(hub());
        // The model is given the controller as its detached canvas, so toggling the model's
        // detached state opens or hides the controller's window.
        options.detachedCanvas = controller.get();
        options.defaults = store.get();
        options.errors = &errors.manager();
        model = std::make_unique<compositor::StageCompositorViewModel>(options, model::CompositionTimeline());
        viewState = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{store.get()});
        // The services hand out this one model, and they give a view state only for that same
        // model; any other editor gets null.
        services.stageCompositor = [this] { return model.get(); };
        services.compositorViewState = [this](compositor::StageCompositorViewModel& editor) {
            return &editor == model.get() ? viewState.get() : nullptr;
        };
    }
    // Teardown runs in reverse order of SetUp: the view state, built on the model, goes first, and
    // the hub goes last.
    void TearDown() override
    {
        viewState.reset();
        model.reset();
        controller.reset();
        destroyHub();
    }

    // Searches all descendants by accessible name and returns null when none matches, so callers
    // assert before clicking.
    static PanelButton* buttonNamed(QWidget& parent, const QString& name)
    {
        for (PanelButton* button : parent.findChildren<PanelButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    media::FrameBus bus{nullptr};
    PanelServices services;
    std::unique_ptr<StageCompositorCanvasWindowController> controller;
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    std::unique_ptr<CompositorViewState> viewState;
};

TEST_F(DetachedCanvas, PopOutRedockAndCloseWithOneKeptWindow)
{
    CompositorCanvasCardView card(services);
    card.resize(700, 420);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // An empty timeline shows no tracks and zero length.
    EXPECT_EQ(card.footerText(), u"0 tracks  \u2022  0.0s"_s);
    // The size text is an em dash followed by width × height, with any digits, so the check does
    // not depend on the card's canvas size.
    EXPECT_TRUE(card.sizeText().contains(QRegularExpression(u"^\u2014  \\d+ \u00d7 \\d+$"_s))) << card.sizeText().toStdString();
    EXPECT_EQ(card.popOutButton()->accessibleName(), u"Pop Out"_s);
    // The controller creates its window lazily, on the first pop-out.
    EXPECT_FALSE(controller->window()) << "made on first use";

    QTest::mouseClick(card.popOutButton(), Qt::LeftButton);
    ASSERT_TRUE(model->isCanvasDetached());
    QWidget* window = controller->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The popped-out window opens at 960 × 600.
    EXPECT_EQ(window->size(), QSize(960, 600));
    EXPECT_EQ(window->windowTitle(), u"Stage Canvas \u2014 Tessaro Vanta"_s);
    EXPECT_TRUE(card.showsPlaceholder());
    EXPECT_EQ(card.popOutButton()->accessibleName(), u"Re-dock"_s);
    EXPECT_EQ(card.popOutButton()->toolTip(), u"Re-dock Canvas into Main Window"_s);

    // The window carries its own Re-dock button, found by accessible name.
    PanelButton* redock = buttonNamed(*window, u"Re-dock"_s);
    ASSERT_NE(redock, nullptr);
    QTest::mouseClick(redock, Qt::LeftButton);
    EXPECT_FALSE(model->isCanvasDetached());
    // Re-docking hides the window but keeps it, which is why the next pop-out hands back the same
    // pointer.
    EXPECT_FALSE(window->isVisible()) << "hidden, not closed";
    EXPECT_FALSE(card.showsPlaceholder());

    QTest::mouseClick(card.popOutButton(), Qt::LeftButton);
    EXPECT_EQ(controller->window(), window) << "the same window again";
    EXPECT_TRUE(window->isVisible());
    // Closing the window itself re-docks, but only once the event loop turns. Until qWait(0) gives
    // it that turn, the model still reads detached.
    window->close();
    EXPECT_TRUE(model->isCanvasDetached()) << "re-docked on the next turn";
    QTest::qWait(0);
    EXPECT_FALSE(model->isCanvasDetached());

    // The placeholder's own re-dock button brings the canvas back too.
    QTest::mouseClick(card.popOutButton(), Qt::LeftButton);
    // While detached, the card shows a placeholder that carries its own re-dock button.
    ASSERT_TRUE(card.showsPlaceholder());
    QTest::mouseClick(card.redockButton(), Qt::LeftButton);
    EXPECT_FALSE(model->isCanvasDetached());
    EXPECT_EQ(card.popOutButton()->accessibleName(), u"Pop Out"_s);
}

TEST_F(DetachedCanvas, FullScreenOnlyWhileTheWindowIsShown)
{
    // Before any pop-out there is no window, and toggling full screen does not create one.
    controller->toggleFullScreen();
    EXPECT_FALSE(controller->window()) << "nothing while the window does not exist";
    // Toggling the model directly, with no click, also opens the window.
    model->toggleCanvasDetached();
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    controller->toggleFullScreen();
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    controller->toggleFullScreen();
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    // Once the window is hidden, full-screen toggles are ignored and do not show it again.
    model->toggleCanvasDetached();
    EXPECT_FALSE(window->isVisible());
    controller->toggleFullScreen();
    EXPECT_FALSE(window->isVisible()) << "a hidden window stays hidden";
}

}  // namespace
}  // namespace tv::ui
