// The application gives the free pages inside malloc's arenas back: it
// trims once it starts (and every half minute after).

#include "app/Application.h"
#include "platform/MemoryTrimmer.h"
#include "support/TestSupport.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <gtest/gtest.h>

namespace tv::app {
namespace {

// Regression: freed frames and the holes between small blocks still in use
// stayed resident, and a looping show grew by 30-150 MB a minute (what a
// trim gives back is held by the platform suite).
TEST(MemoryOnApplication, TheApplicationTrimsTheArenasOnceItStarts)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    const std::uint64_t trims = platform::MemoryTrimmer::processTrims();
    Application application{ui::makeShellPresenters()};
    EXPECT_TRUE(test::waitUntil([&] { return platform::MemoryTrimmer::processTrims() > trims; }))
        << "the application never trimmed";
}

}  // namespace
}  // namespace tv::app
