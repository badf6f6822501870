// Display modes through the application's own wiring (app::Application and
// the windows main() builds), on a two-screen Xvfb of its own
// (scripts/with-two-screens.sh; its own CTest entry) whose second screen
// (1280x720) is offered 1024x576 at 60 and 50 Hz and 800x600 through RandR.
// Output 1 is patched to the second screen in the patch bay; sizes typed
// into the inspector switch the screen where it has the mode and show one
// line where it has not; the screen gets its mode back when the output
// leaves it, when the application finishes, and at the next start after a
// run that died with the screen switched.

#include "app/Application.h"
#include "app/DisplayModeKeeper.h"
#include "output/OutputRoutingManager.h"
#include "platform/RandRDisplayModeSwitcher.h"
#include "program/MainWindowAssembly.h"
#include "support/RandRTestModes.h"
#include "support/TestSupport.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

using tv::test::waitUntil;

constexpr std::chrono::seconds kDeadline = tv::test::kApplicationStartDeadline;

std::pair<int, int> secondScreenRuns()
{
    const auto mode = test::runningRandRMode(1);
    return mode ? std::pair{mode->width, mode->height} : std::pair{0, 0};
}

class DisplayModesOnApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || QGuiApplication::screens().size() != 2)
            GTEST_SKIP() << "run under scripts/with-two-screens.sh";
        // The modes to restore are kept in the profile: this test's own.
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QString error;
        ASSERT_TRUE(test::addRandRModes(1, {{1024, 576, 50}, {1024, 576, 60}, {800, 600, 60}}, &error))
            << error.toStdString();
        ASSERT_EQ(secondScreenRuns(), (std::pair{1280, 720}));
    }

    QTemporaryDir data;
};

void type(QLineEdit& field, const QString& text)
{
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

TEST_F(DisplayModesOnApplication, TheBoundScreenSwitchesSaysWhenItCannotAndGetsItsModeBack)
{
    {
        Application application{ui::makeShellPresenters()};
        program::MainWindowAssembly windows(application);
        output::OutputRoutingManager& routing = *application.routingManager();
        if (routing.canvasDisplays().isEmpty())
            routing.appendCanvasDisplay();
        while (routing.canvasDisplays().size() > 1) {
            routing.setSelectedScreenIndex(routing.canvasDisplays().size() - 1);
            routing.removeSelectedDisplay();
        }
        routing.setSelectedScreenIndex(0);
        ui::OutputPatchBayWindowController& patchBay = windows.patchBay();
        patchBay.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(patchBay.window()));
        ui::OutputInspectorView& inspector = *patchBay.view()->inspector();

        // 1. Output 1 to the second screen through the Output menu.
        QComboBox& outputMenu = *inspector.outputMenu();
        const auto choose = [&](const QString& ending) {
            inspector.refresh();
            const int item = outputMenu.findText(ending, Qt::MatchEndsWith);
            ASSERT_GE(item, 0) << ending.toStdString();
            outputMenu.setCurrentIndex(item);
            Q_EMIT outputMenu.activated(item);
            QCoreApplication::processEvents();
        };
        choose(QStringLiteral("(1280x720)"));
        ASSERT_TRUE(routing.canvasDisplays()[0].boundPhysicalDisplayID);
        const auto noteShown = [&] {
            QCoreApplication::processEvents();
            return inspector.displayModeNote()->isVisible() ? inspector.displayModeNote()->text() : QString();
        };
        EXPECT_EQ(noteShown(), QString());

        // 2. A width the screen has no mode for: one line, the mode kept.
        type(*inspector.widthField(), QStringLiteral("1024"));
        ASSERT_TRUE(waitUntil([&] { return !noteShown().isEmpty(); }, kDeadline));
        EXPECT_EQ(noteShown(), QStringLiteral("No 1024 x 720 mode: the display keeps its mode."));
        EXPECT_EQ(secondScreenRuns(), (std::pair{1280, 720}));

        // 3. With the height the screen has the mode: the faster of its two.
        type(*inspector.heightField(), QStringLiteral("576"));
        EXPECT_EQ(secondScreenRuns(), (std::pair{1024, 576}));
        EXPECT_NEAR(test::runningRandRMode(1)->refreshRate, 60, 0.01);
        EXPECT_TRUE(waitUntil([&] { return noteShown().isEmpty(); }, kDeadline));
        EXPECT_TRUE(QFile::exists(DisplayModeKeeper::stateFilePath())) << "kept for a crash";

        // 4. The output leaves the screen: its mode comes back.
        choose(QStringLiteral("Not Assigned"));
        EXPECT_TRUE(waitUntil([] { return secondScreenRuns() == std::pair{1280, 720}; }, kDeadline));

        // 5. Patched again and switched, then the application finishes.
        choose(QStringLiteral("(1280x720)"));
        type(*inspector.widthField(), QStringLiteral("800"));
        type(*inspector.heightField(), QStringLiteral("600"));
        EXPECT_EQ(secondScreenRuns(), (std::pair{800, 600}));
        patchBay.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows.detachFromApplication();
        application.finish();
        EXPECT_EQ(secondScreenRuns(), (std::pair{1280, 720})) << "given back at the end";
    }
    EXPECT_FALSE(QFile::exists(DisplayModeKeeper::stateFilePath()));
}

TEST_F(DisplayModesOnApplication, AModeLeftByARunThatDiedIsPutBackAtTheNextStart)
{
    {
        platform::RandRDisplayModeSwitcher::Options options;
        options.stateFile = DisplayModeKeeper::stateFilePath();
        options.locate = [](quint32) { return platform::RandROutputName{QStringLiteral("screen"), 2}; };
        QString whyNot;
        const auto dying = platform::RandRDisplayModeSwitcher::open(std::move(options), &whyNot);
        ASSERT_TRUE(dying) << whyNot.toStdString();
        ASSERT_EQ(platform::switchDisplayMode(*dying, 800, 600, 1), platform::DisplayModeSwitchOutcome::switched);
    }  // gone without giving the mode back
    ASSERT_EQ(secondScreenRuns(), (std::pair{800, 600}));
    ASSERT_TRUE(QFile::exists(DisplayModeKeeper::stateFilePath()));

    Application application{ui::makeShellPresenters()};
    EXPECT_EQ(secondScreenRuns(), (std::pair{1280, 720}));
    EXPECT_FALSE(QFile::exists(DisplayModeKeeper::stateFilePath()));
    application.finish();
}

}  // namespace
}  // namespace tv::app
