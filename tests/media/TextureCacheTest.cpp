// The texture cache and the frame bus on a real GPU device: a buffer goes up
// once per content generation, a render into an entry lands in its buffer,
// flushes drop the textures nobody holds, and publications flush the cache
// once per 30. Needs a display with OpenGL 3.3 core (scripts/test-env.sh);
// skipped otherwise.

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "media/TextureCache.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuProgram.h"

#include "GpuTestDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tv::media {
namespace {

using model::Result;
using platform::GpuContext;

#define TV_REQUIRE_GPU(device)                                                      \
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedTestDevice(); \
    if (!device)                                                                    \
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";

// Runs one job on the device and waits for it.
std::shared_ptr<platform::GpuCommandBuffer> runJob(platform::GpuDevice& device, platform::GpuCommandBuffer::Job job)
{
    auto buffer = device.makeCommandQueue()->makeCommandBuffer();
    buffer->encode(QStringLiteral("test"), std::move(job));
    buffer->commit();
    buffer->waitUntilCompleted();
    return buffer;
}

void fill(PixelBuffer& buffer, std::uint32_t seed)
{
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width() * 4; ++x)
            buffer.row(y)[x] = static_cast<std::uint8_t>(seed + 31 * y + 7 * x);
}

bool samePixels(const PixelBuffer& a, const PixelBuffer& b)
{
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

// Copies `source`'s texture into `target` with a sampling pass, then reads
// the target back: what the GPU sees of the source.
class Copier {
public:
    explicit Copier(platform::GpuDevice& device) : device_(device) {}

    [[nodiscard]] std::shared_ptr<platform::GpuCommandBuffer> copy(const std::shared_ptr<TextureCacheEntry>& source,
                                                                   const std::shared_ptr<TextureCacheEntry>& target)
    {
        return runJob(device_, [&](GpuContext& context) -> Result<void> {
            if (!program_) {
                auto made = platform::GpuProgram::fromSource(
                    context, *platform::GpuProgram::shaderSource(QStringLiteral("fullscreenVertex")),
                    "#version 330 core\nuniform sampler2D source;\nout vec4 colour;\n"
                    "void main() { colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }\n",
                    QStringLiteral("copy"));
                if (!made)
                    return made.failure();
                program_ = *made;
                context.gl.glGenVertexArrays(1, &vertexArray_);
            }
            context.gl.glActiveTexture(GL_TEXTURE0);
            if (Result<void> ready = source->prepareForSampling(context); !ready)
                return ready;
            if (Result<void> bound = target->bindAsRenderTarget(context); !bound)
                return bound;
            context.gl.glActiveTexture(GL_TEXTURE0);
            context.gl.glBindTexture(GL_TEXTURE_2D, source->texture()->name());
            program_->use(context);
            program_->setSampler(context, "source", 0);
            context.gl.glBindVertexArray(vertexArray_);
            context.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
            context.gl.glBindVertexArray(0);
            return target->readBack(context);
        });
    }

    ~Copier()
    {
        if (vertexArray_ != 0)
            device_.deferDeletion(platform::GpuDevice::ObjectKind::vertexArray, vertexArray_);
    }

private:
    platform::GpuDevice& device_;
    std::shared_ptr<platform::GpuProgram> program_;
    unsigned vertexArray_ = 0;
};

TEST(TextureCache, TextureFormatFollowsTheBufferFormat)
{
    EXPECT_EQ(TextureCache::texturePixelFormat(PixelFormat::bgra8), platform::GpuPixelFormat::bgra8Unorm);
    EXPECT_EQ(TextureCache::texturePixelFormat(PixelFormat::rgba16f), platform::GpuPixelFormat::rgba16Float);

    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    auto half = PixelBuffer::create(7, 3, PixelFormat::rgba16f);
    auto entry = cache.makeTexture(half);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pixelBuffer(), half);
    EXPECT_EQ(entry->texture()->pixelFormat(), platform::GpuPixelFormat::rgba16Float);
    EXPECT_EQ(entry->texture()->width(), 7);
    EXPECT_EQ(entry->texture()->height(), 3);
    EXPECT_EQ(cache.makeTexture(nullptr), nullptr);
}

TEST(TextureCache, UploadsABufferOncePerContentGeneration)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    Copier copier(*device);
    auto source = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    auto target = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    fill(*source, 1);
    source->markModified();
    auto entry = cache.makeTexture(source);
    auto targetEntry = cache.makeTexture(target);
    // Every entry of one buffer shares its texture.
    EXPECT_EQ(cache.makeTexture(source)->texture(), entry->texture());

    auto first = copier.copy(entry, targetEntry);
    ASSERT_TRUE(first->succeeded()) << first->error().toStdString();
    EXPECT_TRUE(samePixels(*source, *target));

    // New pixels, same generation: the texture keeps the old upload.
    auto before = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    std::memcpy(before->data(), source->data(), source->sizeInBytes());
    fill(*source, 100);
    ASSERT_TRUE(copier.copy(cache.makeTexture(source), targetEntry)->succeeded());
    EXPECT_TRUE(samePixels(*before, *target));

    source->markModified();
    ASSERT_TRUE(copier.copy(entry, targetEntry)->succeeded());
    EXPECT_TRUE(samePixels(*source, *target));
}

// Red is red on the GPU: a buffer's BGRA bytes are sampled with red in the
// red channel, and red drawn lands in the R byte of the read-back (a swap
// on the way up and another on the way down would cancel out in a copy).
TEST(TextureCache, RedStaysRedUpAndDown)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    auto source = PixelBuffer::create(3, 2, PixelFormat::bgra8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t bgra[] = {10, 20, 200, 255};
            std::memcpy(source->row(y) + 4 * x, bgra, 4);
        }
    source->markModified();
    const auto draw = [&](const char* body, const std::shared_ptr<PixelBuffer>& target) {
        auto entry = cache.makeTexture(source);
        auto targetEntry = cache.makeTexture(target);
        std::shared_ptr<platform::GpuProgram> program;
        unsigned vertexArray = 0;
        auto done = runJob(*device, [&](GpuContext& context) -> Result<void> {
            auto made = platform::GpuProgram::fromSource(
                context, *platform::GpuProgram::shaderSource(QStringLiteral("fullscreenVertex")),
                QByteArray("#version 330 core\nuniform sampler2D source;\nout vec4 colour;\nvoid main() { ") + body
                    + " }\n",
                QStringLiteral("probe"));
            if (!made)
                return made.failure();
            program = *made;
            context.gl.glActiveTexture(GL_TEXTURE0);
            if (Result<void> ready = entry->prepareForSampling(context); !ready)
                return ready;
            if (Result<void> bound = targetEntry->bindAsRenderTarget(context); !bound)
                return bound;
            context.gl.glActiveTexture(GL_TEXTURE0);
            context.gl.glBindTexture(GL_TEXTURE_2D, entry->texture()->name());
            program->use(context);
            program->setSampler(context, "source", 0);
            context.gl.glGenVertexArrays(1, &vertexArray);
            context.gl.glBindVertexArray(vertexArray);
            context.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
            context.gl.glBindVertexArray(0);
            context.gl.glDeleteVertexArrays(1, &vertexArray);
            return targetEntry->readBack(context);
        });
        EXPECT_TRUE(done->succeeded()) << done->error().toStdString();
    };
    const auto bytesOf = [](const PixelBuffer& buffer, int x, int y) {
        const std::uint8_t* p = buffer.row(y) + 4 * x;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // What the shader samples as red goes out in every colour channel.
    auto sampled = PixelBuffer::create(3, 2, PixelFormat::bgra8);
    draw("float r = texelFetch(source, ivec2(gl_FragCoord.xy), 0).r; colour = vec4(r, r, r, 1.0);", sampled);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bytesOf(*sampled, x, y), (std::vector<int>{200, 200, 200, 255})) << x << "," << y;
    // Red drawn is read back as BGRA bytes 0, 0, 255.
    auto drawn = PixelBuffer::create(3, 2, PixelFormat::bgra8);
    draw("colour = vec4(1.0, 0.0, 0.0, 1.0);", drawn);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bytesOf(*drawn, x, y), (std::vector<int>{0, 0, 255, 255})) << x << "," << y;
}

TEST(TextureCache, RenderIntoAnEntryLandsInItsBuffer)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    auto buffer = PixelBuffer::create(5, 3, PixelFormat::bgra8);
    const std::uint64_t generation = buffer->generation();
    auto entry = cache.makeTexture(buffer);
    auto done = runJob(*device, [&](GpuContext& context) -> Result<void> {
        if (Result<void> bound = entry->bindAsRenderTarget(context); !bound)
            return bound;
        context.gl.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);  // opaque red
        context.gl.glClear(GL_COLOR_BUFFER_BIT);
        return entry->readBack(context);
    });
    ASSERT_TRUE(done->succeeded()) << done->error().toStdString();
    EXPECT_GT(buffer->generation(), generation);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* p = buffer->row(y) + 4 * x;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}))
                << "BGRA at " << x << ", " << y;
        }
}

TEST(TextureCache, FlushDropsTheTexturesOfBuffersNobodyHolds)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    // The buffers stay alive (and at distinct addresses); only their
    // entries go.
    const std::shared_ptr<PixelBuffer> buffers[] = {PixelBuffer::create(4, 4, PixelFormat::bgra8),
                                                    PixelBuffer::create(4, 4, PixelFormat::bgra8),
                                                    PixelBuffer::create(8, 4, PixelFormat::rgba16f)};
    auto held = cache.makeTexture(buffers[0]);
    (void)cache.makeTexture(buffers[1]);
    (void)cache.makeTexture(buffers[2]);
    EXPECT_EQ(cache.cachedTextureCount(), 3u);
    cache.flush();
    EXPECT_EQ(cache.cachedTextureCount(), 1u);
    EXPECT_TRUE(held->texture());
}

// A player's pooled buffers are held by no entry between frames, so a flush
// drops their slots; the GL texture of a dropped slot goes to the next
// buffer of its size and format (uploaded afresh), and is deleted by the
// flush after, when no buffer took it.
TEST(TextureCache, FlushedTexturesGoToTheNextBufferOfTheirSizeUntilTheNextFlush)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    Copier copier(*device);
    auto target = PixelBuffer::create(6, 5, PixelFormat::bgra8);
    auto targetEntry = cache.makeTexture(target);
    const auto sampled = [&](const std::shared_ptr<PixelBuffer>& buffer, std::uint32_t seed) {
        fill(*buffer, seed);
        buffer->markModified();
        auto entry = cache.makeTexture(buffer);
        EXPECT_TRUE(copier.copy(entry, targetEntry)->succeeded());
        EXPECT_TRUE(samePixels(*buffer, *target));
        return std::weak_ptr<platform::GpuTexture>(entry->texture());
    };
    auto first = PixelBuffer::create(6, 5, PixelFormat::bgra8);
    auto never = PixelBuffer::create(6, 5, PixelFormat::bgra8);
    (void)cache.makeTexture(never);  // no GL storage yet: not kept
    const std::weak_ptr<platform::GpuTexture> texture = sampled(first, 3);
    cache.flush();
    EXPECT_EQ(cache.cachedTextureCount(), 1u);
    ASSERT_FALSE(texture.expired());

    // Another size does not take it; the same size does, with its own pixels.
    auto wider = PixelBuffer::create(7, 5, PixelFormat::bgra8);
    EXPECT_NE(cache.makeTexture(wider)->texture(), texture.lock());
    auto second = PixelBuffer::create(6, 5, PixelFormat::bgra8);
    EXPECT_EQ(sampled(second, 90).lock(), texture.lock());

    // Dropped again and taken by no one: gone after the next flush.
    cache.flush();
    ASSERT_FALSE(texture.expired());
    cache.flush();
    EXPECT_TRUE(texture.expired());
}

TEST(TextureCache, RecycledPoolBufferKeepsItsTextureAndUploadsAgain)
{
    TV_REQUIRE_GPU(device);
    TextureCache cache(device);
    Copier copier(*device);
    auto pool = PixelBufferPool::create(6, 6, PixelFormat::bgra8, 1);
    auto target = PixelBuffer::create(6, 6, PixelFormat::bgra8);
    auto targetEntry = cache.makeTexture(target);

    auto buffer = pool->acquire();
    const PixelBuffer* address = buffer.get();
    fill(*buffer, 5);
    buffer->markModified();
    std::shared_ptr<platform::GpuTexture> texture = cache.makeTexture(buffer)->texture();
    ASSERT_TRUE(copier.copy(cache.makeTexture(buffer), targetEntry)->succeeded());
    buffer.reset();  // back to the pool

    buffer = pool->acquire();
    ASSERT_EQ(buffer.get(), address);
    fill(*buffer, 77);
    buffer->markModified();
    auto again = cache.makeTexture(buffer);
    EXPECT_EQ(again->texture(), texture);
    EXPECT_EQ(cache.cachedTextureCount(), 2u);
    ASSERT_TRUE(copier.copy(again, targetEntry)->succeeded());
    EXPECT_TRUE(samePixels(*buffer, *target));
}

// A second device (its own context and GPU thread, as the stage region
// renderer has) samples and renders the bus cache's textures: each write
// leaves a fence in the slot that the other device waits for.
TEST(TextureCache, TexturesWrittenOnOneDeviceAreUsedOnAnother)
{
    TV_REQUIRE_GPU(device);
    const std::shared_ptr<platform::GpuDevice> other = test::gpu::secondTestDevice();
    ASSERT_TRUE(other) << "a second device of the share group";
    TextureCache cache(device);
    Copier onDevice(*device);
    Copier onOther(*other);
    auto source = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    auto middle = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    auto last = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    fill(*source, 3);
    source->markModified();
    auto sourceEntry = cache.makeTexture(source);
    auto middleEntry = cache.makeTexture(middle);
    auto lastEntry = cache.makeTexture(last);

    // Uploaded on the bus's device...
    auto uploaded = runJob(*device, [&](GpuContext& context) { return sourceEntry->prepareForSampling(context); });
    ASSERT_TRUE(uploaded->succeeded()) << uploaded->error().toStdString();
    auto uploadedPixels = PixelBuffer::create(13, 7, PixelFormat::bgra8);
    std::memcpy(uploadedPixels->data(), source->data(), source->sizeInBytes());
    fill(*source, 200);  // same generation: no device uploads these

    // ...sampled on the other, which renders and reads back...
    auto second = onOther.copy(sourceEntry, middleEntry);
    ASSERT_TRUE(second->succeeded()) << second->error().toStdString();
    EXPECT_TRUE(samePixels(*uploadedPixels, *middle));

    // ...whose result the bus's device samples in turn.
    auto third = onDevice.copy(middleEntry, lastEntry);
    ASSERT_TRUE(third->succeeded()) << third->error().toStdString();
    EXPECT_TRUE(samePixels(*uploadedPixels, *last));

    // Both devices render into the same texture, each through its own
    // framebuffer.
    source->markModified();
    auto again = onDevice.copy(sourceEntry, middleEntry);
    ASSERT_TRUE(again->succeeded()) << again->error().toStdString();
    EXPECT_TRUE(samePixels(*source, *middle));
    auto back = onOther.copy(lastEntry, middleEntry);
    ASSERT_TRUE(back->succeeded()) << back->error().toStdString();
    EXPECT_TRUE(samePixels(*uploadedPixels, *middle));
}

TEST(FrameBusGpu, PublishedFramesCarryATextureOfTheirFormat)
{
    TV_REQUIRE_GPU(device);
    FrameBus bus(device);
    ASSERT_TRUE(bus.commandQueue());
    bus.publish(ProgramLayerID::programA(), PixelBuffer::create(4, 2, PixelFormat::bgra8), 1.0);
    bus.publish(ProgramLayerID::programB(), PixelBuffer::create(4, 2, PixelFormat::rgba16f), 1.0);
    const auto a = bus.latestFrame(ProgramLayerID::programA());
    const auto b = bus.latestFrame(ProgramLayerID::programB());
    ASSERT_TRUE(a && a->texture());
    ASSERT_TRUE(b && b->texture());
    EXPECT_EQ(a->texture()->pixelFormat(), platform::GpuPixelFormat::bgra8Unorm);
    EXPECT_EQ(b->texture()->pixelFormat(), platform::GpuPixelFormat::rgba16Float);
    EXPECT_EQ(a->cvTexture()->pixelBuffer(), a->pixelBuffer());
    EXPECT_EQ(bus.texture(a->pixelBuffer()), a->texture());
}

TEST(FrameBusGpu, FlushesTheCacheOncePerThirtyPublications)
{
    TV_REQUIRE_GPU(device);
    FrameBus bus(device);
    const ProgramLayerID keys[] = {ProgramLayerID::masterCanvas(), ProgramLayerID::independent(1),
                                   ProgramLayerID::independent(2)};
    // Kept alive so that every buffer has an address, and a texture, of its own.
    std::vector<std::shared_ptr<PixelBuffer>> buffers;
    for (int i = 0; i < 31; ++i)
        buffers.push_back(PixelBuffer::create(4, 4, PixelFormat::bgra8));
    for (int i = 0; i < 29; ++i)
        bus.publish(keys[i % 3], buffers[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(bus.flushCounter(), 29);
    EXPECT_EQ(bus.textureCache()->cachedTextureCount(), 29u);

    bus.publish(keys[2], buffers[29], 29);
    EXPECT_EQ(bus.flushCounter(), 0);
    // Only the three latest frames still hold their textures.
    EXPECT_EQ(bus.textureCache()->cachedTextureCount(), 3u);

    bus.publish(keys[0], buffers[30], 30);
    EXPECT_EQ(bus.flushCounter(), 1);
}

}  // namespace
}  // namespace tv::media
