// The GPU layer on a real OpenGL context: command buffers run their jobs in
// order on the GPU thread and report the first failure (a job's own, a GL
// error, an incomplete framebuffer) with its text; textures round-trip
// through upload and read-back; names dropped elsewhere are deleted on the
// GPU thread; the passes' own objects and state restorer. Needs a display
// with OpenGL 3.3 core (scripts/test-env.sh); skipped otherwise.

#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuPassState.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tv::platform {
namespace {

using model::Result;

// One device for the whole suite: made on the main thread at first use.
std::shared_ptr<GpuDevice> testDevice(QString* reason = nullptr)
{
    // Keeps the creation error so that every skipping test can print it.
    static QString failure;
    // The device is made once, on the first call; a failure leaves it null for the rest of the
    // run, and later calls do not try again.
    static const std::shared_ptr<GpuDevice> device = [] {
        auto made = GpuDevice::create();
        if (!made) {
            failure = made.error();
            return std::shared_ptr<GpuDevice>();
        }
        return *made;
    }();
    if (reason)
        *reason = failure;
    return device;
}

// Declares gpuFailure and the named device in the calling test's own scope and skips with the
// creation error when there is no device, so it can appear only once per scope.
#define TV_REQUIRE_GPU(device)                                                       \
    QString gpuFailure;                                                              \
    const std::shared_ptr<GpuDevice> device = testDevice(&gpuFailure);               \
    if (!device)                                                                     \
        GTEST_SKIP() << "no GPU device: " << gpuFailure.toStdString();

// Encodes the jobs in the given order under their labels on a buffer from a fresh queue,
// optionally counts completions, commits and blocks until completion; callers read the status and
// error from the returned buffer.
std::shared_ptr<GpuCommandBuffer> runGpuCommandBuffer(GpuDevice& device, const std::vector<std::pair<QString, GpuCommandBuffer::Job>>& jobs,
                                      int* completions = nullptr)
{
    auto buffer = device.makeCommandQueue()->makeCommandBuffer();
    for (const auto& [label, job] : jobs)
        buffer->encode(label, job);
    if (completions)
        buffer->addCompletedHandler([completions](const GpuCommandBuffer&) { ++*completions; });
    buffer->commit();
    buffer->waitUntilCompleted();
    return buffer;
}

TEST(GpuCommandBuffer, ABufferNoOneHoldsComesBackFromItsQueueWithNothingOfItsLastRun)
{
    TV_REQUIRE_GPU(device);
    const auto queue = device->makeCommandQueue();
    int oldJobs = 0;
    int oldHandlers = 0;
    auto first = queue->makeCommandBuffer();
    first->encode(QStringLiteral("old"), [&](GpuContext&) {
        ++oldJobs;
        // The first run fails and has a handler, so the second run can show that neither its
        // error, its job nor its handler carried over.
        return Result<void>(model::fail(QStringLiteral("broken")));
    });
    first->addCompletedHandler([&](const GpuCommandBuffer&) { ++oldHandlers; });
    first->commit();
    first->waitUntilCompleted();
    ASSERT_EQ(first->status(), GpuCommandBuffer::Status::error);
    // Kept only to compare identity; it is never dereferenced.
    const GpuCommandBuffer* const reused = first.get();
    // Expires only when the last reference, including the one the GPU thread holds during a run,
    // is gone.
    const std::weak_ptr<GpuCommandBuffer> watch = first;
    first.reset();
    // The GPU thread lets go of its reference once the run has returned.
    ASSERT_TRUE(tv::test::waitUntil([&] { return watch.expired(); }));

    auto second = queue->makeCommandBuffer();
    // An idle buffer is handed out again by the same queue, so the status and error checks that
    // follow show that it was reset.
    EXPECT_EQ(second.get(), reused) << "the idle buffer is handed out again";
    EXPECT_EQ(second->status(), GpuCommandBuffer::Status::notCommitted);
    EXPECT_TRUE(second->error().isEmpty());
    int newJobs = 0;
    int newHandlers = 0;
    second->encode(QStringLiteral("new"), [&](GpuContext&) {
        ++newJobs;
        return Result<void>();
    });
    // A failed completion adds 100, so a wrong status shows up in the counted pair rather than
    // passing as one.
    second->addCompletedHandler([&](const GpuCommandBuffer& done) { newHandlers += done.succeeded() ? 1 : 100; });
    second->commit();
    second->waitUntilCompleted();
    EXPECT_EQ(second->status(), GpuCommandBuffer::Status::completed);
    EXPECT_EQ(std::pair(newJobs, newHandlers), std::pair(1, 1));
    EXPECT_EQ(std::pair(oldJobs, oldHandlers), std::pair(1, 1)) << "nothing of the first run ran again";
}

TEST(GpuCommandBuffer, RunsJobsInOrderOnTheGpuThreadAndCompletesOnce)
{
    TV_REQUIRE_GPU(device);
    std::vector<int> order;
    QThread* jobThread = nullptr;
    bool onGpuThread = false;
    int completions = 0;
    auto buffer = runGpuCommandBuffer(*device,
                      {{QStringLiteral("first"),
                        [&](GpuContext& context) {
                            order.push_back(1);
                            jobThread = QThread::currentThread();
                            // Asked from inside the job, so it reports the thread that runs the
                            // job.
                            onGpuThread = context.device.isGpuThread();
                            return Result<void>();
                        }},
                       {QStringLiteral("second"), [&](GpuContext&) {
                            order.push_back(2);
                            return Result<void>();
                        }}},
                      &completions);
    EXPECT_EQ(buffer->status(), GpuCommandBuffer::Status::completed);
    EXPECT_TRUE(buffer->error().isEmpty());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(completions, 1);
    // A committed buffer takes no more work.
    buffer->encode(QStringLiteral("late"), [&](GpuContext&) {
        order.push_back(3);
        return Result<void>();
    });
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onGpuThread);
    EXPECT_NE(jobThread, QThread::currentThread());
    // The test thread itself is not the GPU thread.
    EXPECT_FALSE(device->isGpuThread());
}

// name labels the trace, job runs first in its buffer, and error is the exact text expected: the
// job's label "broken", a colon, then the reason.
struct FailureCase {
    const char* name;
    GpuCommandBuffer::Job job;
    const char* error;
};

TEST(GpuCommandBuffer, FirstFailureStopsTheBufferAndIsReported)
{
    TV_REQUIRE_GPU(device);
    const FailureCase cases[] = {
        {"GL error",
         [](GpuContext& context) {
             // 0x1234 is no texture target, which gives the GL_INVALID_ENUM (0x0500) named in the
             // expected text.
             context.gl.glBindTexture(0x1234, 0);  // not a texture target
             return Result<void>();
         },
         "broken: GL error 0x0500 (GL_INVALID_ENUM)"},
        {"job failure", [](GpuContext&) { return Result<void>(model::fail(QStringLiteral("no picture"))); },
         "broken: no picture"},
        {"incomplete framebuffer",
         [](GpuContext& context) {
             // A framebuffer with nothing attached, so checkFramebuffer reports a missing
             // attachment.
             GLuint framebuffer = 0;
             context.gl.glGenFramebuffers(1, &framebuffer);
             context.gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
             Result<void> status = checkFramebuffer(context);
             // Unbound and deleted before the status is returned, so the failing case leaves no
             // framebuffer behind.
             context.gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
             context.gl.glDeleteFramebuffers(1, &framebuffer);
             return status;
         },
         "broken: framebuffer incomplete: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT (0x8CD7)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool laterJobRan = false;
        int completions = 0;
        // Starts at notCommitted, so only a handler that ran and saw the error can change it to
        // error.
        GpuCommandBuffer::Status seenInHandler = GpuCommandBuffer::Status::notCommitted;
        auto buffer = device->makeCommandQueue()->makeCommandBuffer();
        buffer->encode(QStringLiteral("broken"), c.job);
        buffer->encode(QStringLiteral("later"), [&](GpuContext&) {
            laterJobRan = true;
            return Result<void>();
        });
        buffer->addCompletedHandler([&](const GpuCommandBuffer& done) {
            ++completions;
            seenInHandler = done.status();
        });
        buffer->commit();
        buffer->waitUntilCompleted();
        EXPECT_EQ(buffer->status(), GpuCommandBuffer::Status::error);
        EXPECT_EQ(buffer->error().toStdString(), c.error);
        EXPECT_EQ(seenInHandler, GpuCommandBuffer::Status::error);
        EXPECT_EQ(completions, 1);
        // A failure stops the buffer, so the job encoded after it never runs.
        EXPECT_FALSE(laterJobRan);
    }
    // The device goes on working after a failure.
    EXPECT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("fine"), [](GpuContext&) { return Result<void>(); }}})->succeeded());
}

TEST(GpuCommandBuffer, ErrorsLeftBeforeTheBufferAreNotItsOwn)
{
    TV_REQUIRE_GPU(device);
    // The job leaves a GL_INVALID_ENUM and also fails on its own; the reported error is the job's
    // own, and the next buffer still succeeds despite the GL error left behind.
    auto leaves = runGpuCommandBuffer(*device, {{QStringLiteral("leaves"), [](GpuContext& context) {
                                     context.gl.glBindTexture(0x1234, 0);
                                     return Result<void>(model::fail(QStringLiteral("gave up")));
                                 }}});
    EXPECT_EQ(leaves->error().toStdString(), "leaves: gave up");
    EXPECT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("clean"), [](GpuContext&) { return Result<void>(); }}})->succeeded());
}

TEST(GpuCommandBuffer, CommitAfterShutdownFailsAtOnce)
{
    // A device of its own, shut down here.
    if (!testDevice())
        GTEST_SKIP() << "no GPU device";
    auto made = GpuDevice::create();
    ASSERT_TRUE(made) << made.error().toStdString();
    std::shared_ptr<GpuDevice> device = *made;
    auto queue = device->makeCommandQueue();
    // The queue is made before the shutdown and the buffer after it.
    device->shutdown();
    bool ran = false;
    int completions = 0;
    auto buffer = queue->makeCommandBuffer();
    buffer->encode(QStringLiteral("late"), [&](GpuContext&) {
        ran = true;
        return Result<void>();
    });
    buffer->addCompletedHandler([&](const GpuCommandBuffer&) { ++completions; });
    buffer->commit();
    buffer->waitUntilCompleted();
    // The error carries no job label, the job never runs, and the completion handler is still
    // called exactly once.
    EXPECT_EQ(buffer->error().toStdString(), "the GPU device has shut down");
    EXPECT_FALSE(ran);
    EXPECT_EQ(completions, 1);
}

TEST(GpuTexture, PixelsRoundTripThroughUploadAndReadBack)
{
    TV_REQUIRE_GPU(device);
    // bytesPerPixel gives the width in bytes of one row's pixels, which is compared after
    // read-back.
    struct Case {
        GpuPixelFormat format;
        int bytesPerPixel;
    };
    for (const Case c : {Case{GpuPixelFormat::bgra8Unorm, 4}, Case{GpuPixelFormat::rgba16Float, 8}}) {
        SCOPED_TRACE(toString(c.format).toStdString());
        constexpr int kWidth = 13;
        constexpr int kHeight = 7;
        // 128 bytes per row is more than 13 pixels need in either format (52 bytes at 4 per pixel,
        // 104 at 8), leaving 76 or 24 bytes of padding per row.
        const std::size_t bytesPerRow = 128;  // padded rows, as pixel buffers have them
        std::vector<std::uint8_t> source(bytesPerRow * kHeight);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(i * 7 + 3);
        if (c.format == GpuPixelFormat::rgba16Float) {
            // Half floats that survive unchanged: small integers.
            auto* halves = reinterpret_cast<std::uint16_t*>(source.data());
            for (std::size_t i = 0; i < source.size() / 2; ++i)
                halves[i] = static_cast<std::uint16_t>(0x3C00 + ((i % 8) << 10));  // 1, 2, 4 ... 128
        }
        // Filled with 0xEE, so any byte the read-back does not write keeps that value.
        std::vector<std::uint8_t> read(source.size(), 0xEE);
        auto texture = std::make_shared<GpuTexture>(device, kWidth, kHeight, c.format);
        auto buffer = runGpuCommandBuffer(*device, {{QStringLiteral("round trip"), [&](GpuContext& context) {
                                         if (Result<void> up = texture->upload(context, source.data(), bytesPerRow); !up)
                                             return up;
                                         return texture->readBack(context, read.data(), bytesPerRow);
                                     }}});
        ASSERT_TRUE(buffer->succeeded()) << buffer->error().toStdString();
        // 52 bytes for bgra8Unorm and 104 for rgba16Float; the byte right after them is the first
        // padding byte, checked for 0xEE below.
        const std::size_t rowBytes = static_cast<std::size_t>(kWidth * c.bytesPerPixel);
        for (int y = 0; y < kHeight; ++y) {
            EXPECT_EQ(std::memcmp(read.data() + y * bytesPerRow, source.data() + y * bytesPerRow, rowBytes), 0)
                << "row " << y;
            // The padding behind each row stays untouched.
            EXPECT_EQ(read[y * bytesPerRow + rowBytes], 0xEE) << "row " << y;
        }
    }
}

TEST(GpuTexture, MisfitUploadsFailWithTheirReason)
{
    TV_REQUIRE_GPU(device);
    // An 8 x 4 bc1RGBA texture is two 4 x 4 blocks of 8 bytes, 16 bytes in all, as the first
    // expected message says.
    auto blocks = std::make_shared<GpuTexture>(device, 8, 4, GpuPixelFormat::bc1RGBA);
    auto pixels = std::make_shared<GpuTexture>(device, 8, 4, GpuPixelFormat::bgra8Unorm);
    std::vector<std::uint8_t> bytes(256);
    std::vector<QString> errors;
    auto buffer = runGpuCommandBuffer(*device, {{QStringLiteral("checks"), [&](GpuContext& context) {
                                     // 15 bytes is one short of the 16 the blocks take.
                                     errors.push_back(blocks->uploadBlocks(context, bytes.data(), 15).error());
                                     errors.push_back(blocks->upload(context, bytes.data(), 32).error());
                                     // 30 bytes per row is less than the 8 x 4 = 32 bytes that 8
                                     // pixels of 4 bytes need.
                                     errors.push_back(pixels->upload(context, bytes.data(), 30).error());
                                     errors.push_back(blocks->bindAsRenderTarget(context).error());
                                     // The job itself succeeds, so each misfit is read from its
                                     // own result and does not stop the buffer.
                                     return Result<void>();
                                 }}});
    ASSERT_TRUE(buffer->succeeded()) << buffer->error().toStdString();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].toStdString(), "15 bytes of blocks for a 8 x 4 bc1RGBA texture, which takes 16");
    EXPECT_EQ(errors[1].toStdString(), "a bc1RGBA texture takes blocks, not pixels");
    EXPECT_EQ(errors[2].toStdString(), "30 bytes per row do not hold 8 pixels of 4 bytes");
    EXPECT_EQ(errors[3].toStdString(), "a bc1RGBA texture cannot be rendered into");
}

TEST(GpuTexture, OversizedTextureReportsTheGLError)
{
    TV_REQUIRE_GPU(device);
    // One texel wider than the device allows, so making the texture fails with GL_INVALID_VALUE on
    // its first binding, and the error carries the job's label "big".
    auto texture = std::make_shared<GpuTexture>(device, device->maxTextureSize() + 1, 1, GpuPixelFormat::bgra8Unorm);
    auto buffer = runGpuCommandBuffer(*device, {{QStringLiteral("big"), [&](GpuContext& context) {
                                     return texture->bindAsRenderTarget(context);
                                 }}});
    EXPECT_EQ(buffer->error().toStdString(),
              QStringLiteral("big: bgra8Unorm texture of %1 x 1 could not be made: GL error 0x0501 (GL_INVALID_VALUE)")
                  .arg(device->maxTextureSize() + 1)
                  .toStdString());
}

TEST(GpuDevice, NamesDroppedOffTheGpuThreadAreDeletedThere)
{
    TV_REQUIRE_GPU(device);
    auto texture = std::make_shared<GpuTexture>(device, 4, 4, GpuPixelFormat::bgra8Unorm);
    GLuint name = 0;
    // Binding as a render target makes both the texture and its framebuffer, so the texture has a
    // nonzero name afterwards.
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("make"), [&](GpuContext& context) {
                                   return texture->bindAsRenderTarget(context);
                               }}})
                    ->succeeded());
    name = texture->name();
    ASSERT_NE(name, 0u);
    texture.reset();  // on the test thread: only handed over
    // The two handed-over names, the texture's and its framebuffer's, are still waiting for the
    // GPU thread.
    EXPECT_EQ(device->pendingDeletions(), 2u);  // the texture and its framebuffer
    GLboolean stillThere = GL_TRUE;
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("look"), [&](GpuContext& context) {
                                   // Read inside the next buffer's job, so the handed-over names
                                   // were already deleted before that job ran.
                                   stillThere = context.gl.glIsTexture(name);
                                   return Result<void>();
                               }}})
                    ->succeeded());
    EXPECT_EQ(device->pendingDeletions(), 0u);
    EXPECT_EQ(stillThere, GL_FALSE);
}

// A pass that returned early left its sampler, texture or framebuffer
// bound, and the next pass of the context sampled or drew through them.
TEST(GpuPassState, RestorerUnbindsWhatAPassBoundOnAnEarlyReturn)
{
    TV_REQUIRE_GPU(device);
    constexpr int kUnit = 1;
    GpuPassObjects objects;
    // In order: active unit, 2D texture, sampler, array buffer, vertex array, framebuffer, current
    // program.
    std::array<GLint, 7> after{};
    GLboolean blending = GL_TRUE;
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("pass"), [&](GpuContext& context) -> Result<void> {
                                   QOpenGLExtraFunctions& gl = context.gl;
                                   objects.make(context);
                                   GLuint texture = 0;
                                   GLuint buffer = 0;
                                   GLuint framebuffer = 0;
                                   gl.glGenTextures(1, &texture);
                                   gl.glGenBuffers(1, &buffer);
                                   gl.glGenFramebuffers(1, &framebuffer);
                                   {
                                       // Made before anything is bound; leaving the block runs its
                                       // destructor as an early return would.
                                       const GpuPassStateRestorer restore(context, kUnit);
                                       gl.glActiveTexture(GL_TEXTURE0 + kUnit);
                                       gl.glBindTexture(GL_TEXTURE_2D, texture);
                                       gl.glBindSampler(kUnit, objects.sampler());
                                       gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
                                       gl.glBindVertexArray(objects.vertexArray());
                                       gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                                       gl.glEnable(GL_BLEND);
                                       // The active unit is moved away, so the restorer must
                                       // unbind on unit kUnit whichever unit is active, and then
                                       // leave kUnit active.
                                       gl.glActiveTexture(GL_TEXTURE0);  // the pass moved on
                                   }  // the early return
                                   gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &after[0]);
                                   gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &after[1]);
                                   gl.glGetIntegerv(GL_SAMPLER_BINDING, &after[2]);
                                   gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &after[3]);
                                   gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &after[4]);
                                   gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after[5]);
                                   // No program was bound, so 0 is expected here too.
                                   gl.glGetIntegerv(GL_CURRENT_PROGRAM, &after[6]);
                                   blending = gl.glIsEnabled(GL_BLEND);
                                   gl.glDeleteTextures(1, &texture);
                                   gl.glDeleteBuffers(1, &buffer);
                                   gl.glDeleteFramebuffers(1, &framebuffer);
                                   return {};
                               }}})
                    ->succeeded());
    EXPECT_EQ(after[0], GL_TEXTURE0 + kUnit) << "the pass's unit is left active";
    EXPECT_EQ(after[1], 0) << "texture";
    EXPECT_EQ(after[2], 0) << "sampler";
    EXPECT_EQ(after[3], 0) << "array buffer";
    EXPECT_EQ(after[4], 0) << "vertex array";
    EXPECT_EQ(after[5], 0) << "framebuffer";
    EXPECT_EQ(after[6], 0) << "program";
    EXPECT_EQ(blending, GL_FALSE);
}

TEST(GpuPassState, ObjectsAreMadeOnceSampleLinearlyClampedAndAreDeletedOnTheGpuThread)
{
    TV_REQUIRE_GPU(device);
    auto objects = std::make_unique<GpuPassObjects>();
    GLuint sampler = 0;
    GLuint vertexArray = 0;
    GLuint samplerAgain = 0;
    std::array<GLint, 4> parameters{};
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("make"), [&](GpuContext& context) -> Result<void> {
                                   objects->make(context);
                                   sampler = objects->sampler();
                                   vertexArray = objects->vertexArray();
                                   // A second make must keep the objects of the first, which
                                   // samplerAgain checks.
                                   objects->make(context);
                                   samplerAgain = objects->sampler();
                                   QOpenGLExtraFunctions& gl = context.gl;
                                   gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &parameters[0]);
                                   gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &parameters[1]);
                                   gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &parameters[2]);
                                   gl.glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_T, &parameters[3]);
                                   return {};
                               }}})
                    ->succeeded());
    ASSERT_NE(sampler, 0u);
    ASSERT_NE(vertexArray, 0u);
    EXPECT_EQ(samplerAgain, sampler) << "made once";
    EXPECT_EQ(parameters, (std::array<GLint, 4>{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
    objects.reset();  // on the test thread: only handed over
    // The sampler and the vertex array are waiting for the GPU thread.
    EXPECT_EQ(device->pendingDeletions(), 2u);
    GLboolean samplerThere = GL_TRUE;
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("look"), [&](GpuContext& context) {
                                   // Read inside the next job; the sampler is already deleted by
                                   // then.
                                   samplerThere = context.gl.glIsSampler(sampler);
                                   return Result<void>();
                               }}})
                    ->succeeded());
    EXPECT_EQ(device->pendingDeletions(), 0u);
    EXPECT_EQ(samplerThere, GL_FALSE);
}

TEST(GpuProgram, NamedShadersCompileAndFailuresCarryTheirText)
{
    TV_REQUIRE_GPU(device);
    // An unknown shader name fails with the name quoted.
    EXPECT_EQ(GpuProgram::shaderSource(QStringLiteral("nope")).error().toStdString(), "no shader named 'nope'");
    // Both start as failures, so a job that never ran cannot pass for a compile that succeeded.
    Result<std::shared_ptr<GpuProgram>> named = model::fail(QStringLiteral("not run"));
    Result<std::shared_ptr<GpuProgram>> broken = model::fail(QStringLiteral("not run"));
    ASSERT_TRUE(runGpuCommandBuffer(*device, {{QStringLiteral("compile"), [&](GpuContext& context) {
                                   named = GpuProgram::make(context, QStringLiteral("fullscreenVertex"),
                                                            QStringLiteral("hapBCToBGRA"));
                                   // The fragment shader uses an undeclared name, so the error
                                   // must name the shader and stage and carry the compiler's text,
                                   // which mentions oops.
                                   broken = GpuProgram::fromSource(context, "#version 330 core\nvoid main() {}\n",
                                                                   "#version 330 core\nvoid main() { oops; }\n",
                                                                   QStringLiteral("broken"));
                                   return Result<void>();
                               }}})
                    ->succeeded());
    ASSERT_TRUE(named) << named.error().toStdString();
    EXPECT_NE((*named)->name(), 0u);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("shader broken (fragment) does not compile: ")))
        << broken.error().toStdString();
    EXPECT_TRUE(broken.error().contains(QStringLiteral("oops"))) << broken.error().toStdString();
}

}  // namespace
}  // namespace tv::platform
