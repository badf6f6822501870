// Shared main of every test executable: a QApplication on the main thread,
// the test-harness flag set before anything reads it, then GoogleTest.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("TV_TEST_HARNESS", "1", 1);
    // Outside the test services there may be no display; tests that need
    // one run under scripts/test-env.sh, the rest work offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Unlike the application, no Qt::AA_ShareOpenGLContexts: Qt would make
    // its global share context at start-up, an OpenGL context on the
    // software rasteriser that every test process paid for. GPU devices still
    // share one group: the first device makes the share context it needs.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    return RUN_ALL_TESTS();
}
