// Test programs start without an OpenGL context: the test main does not ask
// Qt for its global share context, which cost every test process a context
// on the software rasteriser, also those that never draw. GPU devices make
// their share group on first use instead (GpuFenceTest checks that two
// devices still share textures that way).

#include <QOpenGLContext>

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

TEST(GpuShareGroupTest, TestProgramsStartWithoutQtsGlobalShareContext)
{
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr)
        << "the test main asks Qt for a share context at start-up again";
}

}  // namespace
}  // namespace tv::platform
