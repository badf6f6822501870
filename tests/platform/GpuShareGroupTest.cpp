// Test programs start without Qt's global share context (which would load
// the software rasteriser into every test process, also those that never
// draw); GPU devices still share one group, whose root the first device
// makes. Needs a display with OpenGL 3.3 core (scripts/test-env.sh) for the
// devices; skipped otherwise.

#include "platform/GpuDevice.h"
#include "support/GpuShareGroup.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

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
    QOpenGLContextGroup* group = tv::test::shareGroupOf(**first);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(tv::test::shareGroupOf(**second), group);
}

}  // namespace
}  // namespace tv::platform
