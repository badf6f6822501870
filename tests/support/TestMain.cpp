// Shared main of every test executable: a QApplication on the main thread,
// the test-harness flag set before anything reads it, then GoogleTest.

#include "support/CaseWatchdog.h"
#include "support/CrashStacks.h"
#include "support/QtShareContext.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tv::test {

// No program makes Qt's global share context unless it links
// support/QtShareContextTestProgram.cpp. A weak function rather than a weak
// constant: the compiler would fold a constant defined here into main.
[[gnu::weak]] bool testProgramUsesQtShareContext()
{
    return false;
}

}  // namespace tv::test

int main(int argc, char** argv)
{
    tv::test::printStacksOnCrash();
    ::setenv("TV_TEST_HARNESS", "1", 1);
    // Outside the test services there may be no display; tests that need
    // one run under scripts/test-env.sh, the rest work offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    tv::test::watchTestCases();
    // GPU devices share one group either way: without Qt's global share
    // context the first device makes the group's root.
    if (tv::test::testProgramUsesQtShareContext())
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    const int result = RUN_ALL_TESTS();
    // CTest reports a run whose every test skipped (no GPU, no server) as
    // skipped rather than passed, by this line.
    const auto& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        std::printf("%s\n", TV_ALL_TESTS_SKIPPED_LINE);
    return result;
}
