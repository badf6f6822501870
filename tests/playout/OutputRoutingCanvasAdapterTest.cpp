/*
 * Checks that OutputRoutingCanvasAdapter reflects the routing manager's canvas displays as they
 * change: none at first, then after three appends and removal of the selected index 1, two
 * displays in the manager's order. Their names are renumbered by position as "Output 1" and
 * "Output 2". A temporary defaults store and a manual scheduler are handed to the routing manager
 * through its options.
 */
#include "playout/OutputRoutingCanvasAdapter.h"

#include "output/OutputRoutingManager.h"
#include "platform/UserDefaults.h"
#include "support/ManualStepScheduler.h"

#include <gtest/gtest.h>

namespace tv::playout {
namespace {

TEST(OutputRoutingCanvasAdapter, AnswersTheRoutingOutputsInIndexOrderAsTheyChange)
{
    const auto defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    output::OutputRoutingManager::Options options;
    options.defaults = defaults.get();
    options.scheduler = &scheduler;
    output::OutputRoutingManager routing(options);
    OutputRoutingCanvasAdapter adapter(routing);
    EXPECT_TRUE(adapter.canvasDisplays().empty());

    routing.appendCanvasDisplay();
    routing.appendCanvasDisplay();
    routing.appendCanvasDisplay();
    routing.setSelectedScreenIndex(1);
    routing.removeSelectedDisplay();
    const std::vector<model::CanvasDisplayConfig> displays = adapter.canvasDisplays();
    ASSERT_EQ(displays.size(), 2U);
    for (size_t i = 0; i < displays.size(); ++i) {
        EXPECT_EQ(displays[i].id, routing.canvasDisplays()[static_cast<qsizetype>(i)].id);
        EXPECT_EQ(displays[i].name, QStringLiteral("Output %1").arg(i + 1));
    }
}

}  // namespace
}  // namespace tv::playout
