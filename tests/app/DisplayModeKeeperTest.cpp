// The display-mode keeper on a routing manager with a recording switcher:
// a display whose output leaves it gets its mode back once the turn's
// changes are done; a display patched again within the turn keeps it.

#include "app/DisplayModeKeeper.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingManager.h"
#include "output/ScreenProvider.h"
#include "platform/DisplayModeSwitcher.h"
#include "platform/RandRDisplayModeSwitcher.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <gtest/gtest.h>

namespace tv::app {
namespace {

// Configuration calls succeed and list no modes, so only the restore calls, per display and for
// all displays, are observed.
class RestoreRecordingSwitcher final : public platform::DisplayModeSwitcher {
public:
    QList<quint32> restored;
    int restoredAll = 0;
    QList<platform::DisplayMode> allModes(quint32) const override { return {}; }
    bool beginConfiguration() override { return true; }
    bool configureAndComplete(quint32, const platform::DisplayMode&) override { return true; }
    void restorePreviousModes() override { ++restoredAll; }
    void restorePreviousMode(quint32 display) override { restored.append(display); }
};

class DisplayModeKeeping : public ::testing::Test {
protected:
    void SetUp() override
    {
        output::OutputRoutingManager::Options options;
        options.defaults = store.get();
        options.scheduler = &steps;
        options.errorManager = &errors.manager();
        routing = std::make_unique<output::OutputRoutingManager>(options);
        routing->appendCanvasDisplay();
        routing->appendCanvasDisplay();
        // Outputs 0 and 1 are bound to displays 22 and 33 before the keeper exists and starts
        // following the routing manager.
        bind(0, 22);
        bind(1, 33);
        keeper = std::make_unique<DisplayModeKeeper>(DisplayModeKeeper::Options{&modes, &steps});
        keeper->follow(*routing);
    }
    // Copies the whole output list, changes one entry by its position and writes the list back, so
    // each bind is a single setCanvasDisplays call.
    void bind(qint64 output, std::optional<quint32> display)
    {
        QList<model::CanvasDisplayConfig> outputs = routing->canvasDisplays();
        outputs[output].boundPhysicalDisplayID = display;
        routing->setCanvasDisplays(outputs);
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler steps;
    tv::test::IsolatedErrorManager errors;
    RestoreRecordingSwitcher modes;
    std::unique_ptr<output::OutputRoutingManager> routing;
    std::unique_ptr<DisplayModeKeeper> keeper;
};

TEST_F(DisplayModeKeeping, ADisplayItsOutputLeftGetsItsModeBackAfterTheTurn)
{
    // Unbinding output 0 frees display 22. The restore is queued on the step scheduler, and
    // advance(0) runs the queued steps of the turn.
    bind(0, std::nullopt);
    EXPECT_TRUE(modes.restored.isEmpty()) << "not while the turn's changes run";
    steps.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(modes.restored, QList<quint32>{22});

    // Patched again to its own display within one turn: it keeps the mode.
    bind(1, std::nullopt);
    // Display 33 is free between these two calls, but it is bound again before the turn ends, so
    // no restore for 33 is expected.
    bind(1, 33);
    steps.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(modes.restored, QList<quint32>{22});

    // Its output removed: display 33 is free.
    routing->setSelectedScreenIndex(1);
    // removeSelectedDisplay acts on the selection, so output 1 is selected first. Its removal
    // frees display 33.
    routing->removeSelectedDisplay();
    steps.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(modes.restored, (QList<quint32>{22, 33}));
    // restoreAll goes to restorePreviousModes once and leaves the per-display list unchanged.
    keeper->restoreAll();
    EXPECT_EQ(modes.restoredAll, 1);
}

// The occurrence counts screens of the same name in list order, starting at 1. Display 7 is the
// second "screen", giving 2; display 8 is not listed, giving nullopt.
TEST(DisplayModeOutputs, AScreenIsNamedByItsNameAndItsPlaceAmongNamesakes)
{
    const auto screen = [](const char* name, quint32 number) {
        output::ScreenInfo info;
        info.identity.name = QString::fromLatin1(name);
        info.displayNumber = number;
        return info;
    };
    const QList<output::ScreenInfo> screens{screen("screen", 5), screen("HDMI-1", 6), screen("screen", 7)};
    struct Case {
        quint32 display;
        std::optional<std::pair<QString, int>> output;
    };
    const Case cases[] = {{5, std::pair{QStringLiteral("screen"), 1}},
                          {6, std::pair{QStringLiteral("HDMI-1"), 1}},
                          {7, std::pair{QStringLiteral("screen"), 2}},
                          {8, std::nullopt}};
    for (const Case& c : cases) {
        const auto named = randROutputOf(screens, c.display);
        ASSERT_EQ(named.has_value(), c.output.has_value()) << c.display;
        if (named) {
            EXPECT_EQ(named->name, c.output->first) << c.display;
            EXPECT_EQ(named->occurrence, c.output->second) << c.display;
        }
    }
}

}  // namespace
}  // namespace tv::app
