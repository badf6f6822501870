// Test programs start without Qt's global share context (which would load
// the software rasteriser into every test process, also those that never
// draw); GPU devices still share one group, whose root the first device
// makes. Needs a display with OpenGL 3.3 core (scripts/test-env.sh) for the
// devices; skipped otherwise.

#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::platform {
namespace {

// The share group of the device's context, read on its GPU thread (leak
// checks off there under AddressSanitizer, as for every GPU thread of the
// tests: llvmpipe allocates from code it compiles at run time).
QOpenGLContextGroup* shareGroupOf(GpuDevice& device)
{
    QOpenGLContextGroup* group = nullptr;
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("share group"), [&group](GpuContext& context) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        group = context.context.shareGroup();
        return model::Result<void>();
    });
    commands->commit();
    commands->waitUntilCompleted();
    return group;
}

TEST(GpuShareGroupTest, TestProgramsStartWithoutQtsGlobalShareContext)
{
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr)
        << "the test main asks Qt for its global share context at start-up again";
}

TEST(GpuShareGroupTest, DevicesShareOneGroupWithoutQtsGlobalShareContext)
{
    auto first = GpuDevice::create();
    if (!first)
        GTEST_SKIP() << first.error().toStdString();
    auto second = GpuDevice::create();
    ASSERT_TRUE(second) << second.error().toStdString();
    QOpenGLContextGroup* group = shareGroupOf(**first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(shareGroupOf(**second), group);
}

}  // namespace
}  // namespace tv::platform
