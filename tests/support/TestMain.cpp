// Shared main of every test executable: a QApplication on the main thread,
// the test-harness flag set before anything reads it, then GoogleTest.

#include "support/TestProgramDraws.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tv::test {

// Programs draw unless they link support/NoDrawingTestProgram.cpp. A weak
// function rather than a weak constant: the compiler would fold a constant
// defined here into main.
[[gnu::weak]] bool testProgramDraws()
{
    return true;
}

}  // namespace tv::test

int main(int argc, char** argv)
{
    ::setenv("TV_TEST_HARNESS", "1", 1);
    // Outside the test services there may be no display; tests that need
    // one run under scripts/test-env.sh, the rest work offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // As in the application: every GPU device's context in one share group.
    if (tv::test::testProgramDraws())
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    return RUN_ALL_TESTS();
}
