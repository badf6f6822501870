// Two GPU devices of one share group, each with its own context and GPU
// thread: a texture written in one is read in the other after the writer's
// fence, and each renders into it through a framebuffer of its own context.
// Needs a display with OpenGL 3.3 core (scripts/test-env.sh); skipped
// otherwise.

#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFence.h"
#include "platform/GpuTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::platform {
namespace {

using model::Result;

std::shared_ptr<GpuCommandBuffer> runGpuFence(GpuDevice& device, GpuCommandBuffer::Job job)
{
    auto buffer = device.makeCommandQueue()->makeCommandBuffer();
    buffer->encode(QStringLiteral("test"), std::move(job));
    buffer->commit();
    buffer->waitUntilCompleted();
    return buffer;
}

std::shared_ptr<GpuDevice> makeDevice()
{
    auto made = GpuDevice::create();
    if (!made)
        return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps blocks allocated from its run-time compiled code, whose
    // frames cannot be suppressed by library name.
    (void)runGpuFence(**made, [](GpuContext&) {
        __lsan_disable();
        return Result<void>();
    });
#endif
    return *made;
}

// The writer and the reader, made on the main thread at first use.
struct DevicePair {
    std::shared_ptr<GpuDevice> first = makeDevice();
    std::shared_ptr<GpuDevice> second = makeDevice();
};

const DevicePair& devices()
{
    static const DevicePair pair;
    return pair;
}

#define TV_REQUIRE_TWO_DEVICES(a, b)                                  \
    const std::shared_ptr<GpuDevice> a = devices().first;             \
    const std::shared_ptr<GpuDevice> b = devices().second;            \
    if (!a || !b)                                                     \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

constexpr int kWidth = 8;
constexpr int kHeight = 4;
constexpr std::size_t kBytesPerRow = kWidth * 4;
using Bgra = std::array<std::uint8_t, 4>;

// GPU job: clears the texture to an opaque colour through this context's
// framebuffer, then fences the write.
Result<std::shared_ptr<GpuFence>> clearAndFence(GpuContext& context, GpuTexture& texture, Bgra colour)
{
    if (Result<void> bound = texture.bindAsRenderTarget(context); !bound)
        return bound.failure();
    context.gl.glClearColor(colour[2] / 255.0f, colour[1] / 255.0f, colour[0] / 255.0f, colour[3] / 255.0f);
    context.gl.glClear(GL_COLOR_BUFFER_BIT);
    return GpuFence::insert(context);
}

TEST(GpuFence, EachDeviceReadsWhatTheOtherWroteAfterItsFence)
{
    TV_REQUIRE_TWO_DEVICES(first, second);
    ASSERT_NE(first, second);
    auto texture = std::make_shared<GpuTexture>(first, kWidth, kHeight, GpuPixelFormat::bgra8Unorm);
    // Several rounds, the writer alternating, each with a colour of its own;
    // the writer never reads back, so only the fence orders the read.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        GpuDevice& writer = round % 2 == 0 ? *first : *second;
        GpuDevice& reader = round % 2 == 0 ? *second : *first;
        const Bgra colour{static_cast<std::uint8_t>(20 * round), 0, static_cast<std::uint8_t>(255 - 20 * round), 255};
        std::shared_ptr<GpuFence> fence;
        bool writerWaited = true;
        auto wrote = runGpuFence(writer, [&](GpuContext& context) -> Result<void> {
            auto made = clearAndFence(context, *texture, colour);
            if (!made)
                return made.failure();
            fence = *made;
            writerWaited = fence->wait(context);
            return {};
        });
        ASSERT_TRUE(wrote->succeeded()) << wrote->error().toStdString();
        EXPECT_FALSE(writerWaited) << "the writer's own context needs no wait";
        EXPECT_TRUE(fence->isWrittenBy(writer));
        EXPECT_FALSE(fence->isWrittenBy(reader));

        std::vector<std::uint8_t> pixels(kBytesPerRow * kHeight, 0xEE);
        bool readerWaited = false;
        auto read = runGpuFence(reader, [&](GpuContext& context) -> Result<void> {
            readerWaited = fence->wait(context);
            return texture->readBack(context, pixels.data(), kBytesPerRow, GpuTexture::Attachment::fresh);
        });
        ASSERT_TRUE(read->succeeded()) << read->error().toStdString();
        EXPECT_TRUE(readerWaited);
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ((Bgra{pixels[p], pixels[p + 1], pixels[p + 2], pixels[p + 3]}), colour) << "pixel " << p / 4;
    }
}

TEST(GpuFence, ADroppedFenceIsDeletedOnTheWritersGpuThread)
{
    TV_REQUIRE_TWO_DEVICES(first, second);
    std::shared_ptr<GpuFence> fence;
    ASSERT_TRUE(runGpuFence(*first, [&](GpuContext& context) -> Result<void> {
                    auto made = GpuFence::insert(context);
                    if (!made)
                        return made.failure();
                    fence = *made;
                    return {};
                })->succeeded());
    fence.reset();  // on the test thread: only handed over
    EXPECT_EQ(first->pendingDeletions(), 1u);
    first->collectGarbage();
    ASSERT_TRUE(runGpuFence(*first, [](GpuContext&) { return Result<void>(); })->succeeded());
    EXPECT_EQ(first->pendingDeletions(), 0u);
}

// Regression: a second device rendering into a texture bound the first
// device's framebuffer name, which its context does not know. (The rounds
// above show that each device's render lands in the texture.)
TEST(GpuTexture, EachDeviceDeletesTheFramebufferItMade)
{
    TV_REQUIRE_TWO_DEVICES(first, second);
    auto texture = std::make_shared<GpuTexture>(first, kWidth, kHeight, GpuPixelFormat::bgra8Unorm);
    GLint framebuffers[2] = {0, 0};
    for (int d = 0; d < 2; ++d) {
        auto bound = runGpuFence(d == 0 ? *first : *second, [&](GpuContext& context) -> Result<void> {
            Result<void> result = texture->bindAsRenderTarget(context);
            context.gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffers[d]);
            return result;
        });
        ASSERT_TRUE(bound->succeeded()) << bound->error().toStdString();
        ASSERT_NE(framebuffers[d], 0);
    }
    texture.reset();  // on the test thread: only handed over
    EXPECT_EQ(first->pendingDeletions(), 2u);   // the texture and the first device's framebuffer
    EXPECT_EQ(second->pendingDeletions(), 1u);  // the second device's framebuffer
    GLboolean stillThere[2] = {GL_TRUE, GL_TRUE};
    for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(runGpuFence(d == 0 ? *first : *second, [&](GpuContext& context) {
                        stillThere[d] = context.gl.glIsFramebuffer(static_cast<GLuint>(framebuffers[d]));
                        return Result<void>();
                    })->succeeded());
        EXPECT_EQ(stillThere[d], GL_FALSE) << "device " << d;
    }
}

}  // namespace
}  // namespace tv::platform
