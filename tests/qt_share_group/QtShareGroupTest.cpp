// The application's OpenGL set-up: it starts with Qt's global share context
// (Qt::AA_ShareOpenGLContexts), and GPU devices and output windows join that
// context's share group. This program links
// support/QtShareContextTestProgram.cpp to start as the application does;
// other test programs start without the global context. Needs an X display
// with OpenGL (scripts/test-env.sh); skipped otherwise.

#include "media/FrameBus.h"
#include "output/DisplayOutputWindow.h"
#include "platform/GpuDevice.h"
#include "platform/ManualTickSource.h"
#include "platform/SerialQueue.h"
#include "support/GpuShareGroup.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv {
namespace {

class QtShareGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display with OpenGL (run under scripts/test-env.sh)";
        global = QOpenGLContext::globalShareContext();
        ASSERT_NE(global, nullptr) << "the program starts with Qt's global share context";
    }

    QOpenGLContext* global = nullptr;
};

TEST_F(QtShareGroupTest, GpuDevicesJoinQtsGlobalShareGroup)
{
    auto first = platform::GpuDevice::create();
    ASSERT_TRUE(first) << first.error().toStdString();
    auto second = platform::GpuDevice::create();
    ASSERT_TRUE(second) << second.error().toStdString();
    EXPECT_EQ(tv::test::shareGroupOf(**first), global->shareGroup());
    EXPECT_EQ(tv::test::shareGroupOf(**second), global->shareGroup());
}

TEST_F(QtShareGroupTest, OutputWindowContextJoinsQtsGlobalShareGroup)
{
    auto device = platform::GpuDevice::create();
    ASSERT_TRUE(device) << device.error().toStdString();
    media::FrameBus bus(*device);
    output::DisplayOutputWindow::Options options;
    options.renderer.frameBus = &bus;
    options.tickSource = std::make_shared<platform::ManualTickSource>();
    output::DisplayOutputWindow window(std::move(options));
#if defined(__SANITIZE_ADDRESS__)
    window.renderer().queue().sync([] { __lsan_disable(); });
#endif
    ASSERT_NE(window.glContext(), nullptr);
    EXPECT_EQ(window.glContext()->shareGroup(), global->shareGroup());
}

}  // namespace
}  // namespace tv
