// The process's GL command lock: on the software rasteriser the jobs of two
// GPU devices never issue their commands at once (each context's scenes are
// read by the others' checks); jobs hold it where the driver needs it, their
// completions never; its holder takes it again. Needs a display with OpenGL
// 3.3 core (scripts/test-env.sh) for the devices; skipped otherwise.

#include "platform/GlCommandLock.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::platform {
namespace {

using model::Result;

// How long the first job stays inside while it waits for the second to
// start: the second never starts then; before the lock it started at once.
constexpr std::chrono::milliseconds kLockTestInsideFor{400};

std::shared_ptr<GpuCommandBuffer> commitLockTestJob(GpuDevice& device, GpuCommandBuffer::Job job)
{
    auto buffer = device.makeCommandQueue()->makeCommandBuffer();
    buffer->encode(QStringLiteral("test"), std::move(job));
    buffer->commit();
    return buffer;
}

std::shared_ptr<GpuDevice> makeLockTestDevice()
{
    auto made = GpuDevice::create();
    if (!made)
        return nullptr;
#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps blocks allocated from its run-time compiled code, whose
    // frames cannot be suppressed by library name.
    commitLockTestJob(**made, [](GpuContext&) {
        __lsan_disable();
        return Result<void>();
    })->waitUntilCompleted();
#endif
    return *made;
}

// Made on the main thread at first use, kept for the whole program.
struct LockTestDevices {
    std::shared_ptr<GpuDevice> first = makeLockTestDevice();
    std::shared_ptr<GpuDevice> second = makeLockTestDevice();
};

const LockTestDevices& lockTestDevices()
{
    static const LockTestDevices pair;
    return pair;
}

TEST(GlCommandLockTest, JobsOfTwoDevicesOnTheSoftwareRasteriserNeverRunAtOnce)
{
    // Regression: a GPU thread read a scene another context's thread was
    // freeing (llvmpipe's check of who still uses a texture), and crashed.
    const std::shared_ptr<GpuDevice> first = lockTestDevices().first;
    const std::shared_ptr<GpuDevice> second = lockTestDevices().second;
    if (!first || !second)
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
    if (!first->isSoftwareRenderer())
        GTEST_SKIP() << "the lock serves the software rasteriser only: " << first->description().toStdString();

    std::mutex lock;
    std::condition_variable changed;
    bool firstInside = false;
    bool secondStarted = false;
    bool secondStartedWhileFirstInside = false;
    const auto holding = commitLockTestJob(*first, [&](GpuContext& context) {
        context.gl.glFlush();
        std::unique_lock guard(lock);
        firstInside = true;
        changed.notify_all();
        changed.wait_for(guard, kLockTestInsideFor, [&] { return secondStarted; });
        secondStartedWhileFirstInside = secondStarted;
        return Result<void>();
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return firstInside; });
    }
    const auto waiting = commitLockTestJob(*second, [&](GpuContext& context) {
        context.gl.glFlush();
        std::lock_guard guard(lock);
        secondStarted = true;
        changed.notify_all();
        return Result<void>();
    });
    holding->waitUntilCompleted();
    waiting->waitUntilCompleted();
    EXPECT_TRUE(holding->succeeded()) << holding->error().toStdString();
    EXPECT_TRUE(waiting->succeeded()) << waiting->error().toStdString();
    EXPECT_TRUE(secondStarted);
    EXPECT_FALSE(secondStartedWhileFirstInside) << "the second device's job ran during the first one's";
}

TEST(GlCommandLockTest, JobsHoldTheLockAndCompletionsDoNot)
{
    const std::shared_ptr<GpuDevice> device = lockTestDevices().first;
    if (!device)
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
    bool heldInJob = false;
    bool heldInCompletion = true;
    auto buffer = device->makeCommandQueue()->makeCommandBuffer();
    buffer->encode(QStringLiteral("test"), [&](GpuContext&) {
        heldInJob = GlCommandLock::isHeldByThisThread();
        return Result<void>();
    });
    buffer->addCompletedHandler(
        [&](const GpuCommandBuffer&) { heldInCompletion = GlCommandLock::isHeldByThisThread(); });
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(heldInJob, device->isSoftwareRenderer());
    EXPECT_FALSE(heldInCompletion) << "a completion may wait for another context's work";
}

TEST(GlCommandLockTest, AHolderTakesItAgainAndOthersWaitForTheOutermostRelease)
{
    std::mutex lock;
    std::condition_variable changed;
    bool outerReleased = false;
    bool otherGotIt = false;
    bool otherGotItEarly = false;
    std::unique_ptr<std::thread> other;
    {
        const GlCommandLock outer(true);
        {
            const GlCommandLock inner(true);
            EXPECT_TRUE(GlCommandLock::isHeldByThisThread());
        }
        EXPECT_TRUE(GlCommandLock::isHeldByThisThread()) << "the inner release let go of the outer hold";
        other = std::make_unique<std::thread>([&] {
            const GlCommandLock taken(true);
            std::lock_guard guard(lock);
            otherGotIt = true;
            otherGotItEarly = !outerReleased;
            changed.notify_all();
        });
        std::unique_lock guard(lock);
        changed.wait_for(guard, kLockTestInsideFor, [&] { return otherGotIt; });
        outerReleased = true;
    }
    EXPECT_FALSE(GlCommandLock::isHeldByThisThread());
    other->join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_FALSE(otherGotItEarly);
}

TEST(GlCommandLockTest, FinishingAJobsCommandsHoldsTheLockAsDeepAsBefore)
{
    const std::shared_ptr<GpuDevice> device = lockTestDevices().first;
    if (!device)
        GTEST_SKIP() << "no GPU device (run under scripts/test-env.sh)";
    bool heldAfterFinish = false;
    bool heldAfterInnerRelease = false;
    const auto buffer = commitLockTestJob(*device, [&](GpuContext& context) {
        {
            const GlCommandLock inner(device->isSoftwareRenderer());
            context.gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            context.gl.glClear(GL_COLOR_BUFFER_BIT);
            GlCommandLock::finishCommands(context.gl);
            heldAfterFinish = GlCommandLock::isHeldByThisThread();
        }
        heldAfterInnerRelease = GlCommandLock::isHeldByThisThread();
        return Result<void>();
    });
    buffer->waitUntilCompleted();
    EXPECT_TRUE(buffer->succeeded()) << buffer->error().toStdString();
    EXPECT_EQ(heldAfterFinish, device->isSoftwareRenderer());
    EXPECT_EQ(heldAfterInnerRelease, device->isSoftwareRenderer()) << "the job's own hold was lost in the wait";
    EXPECT_FALSE(GlCommandLock::isHeldByThisThread());
}

}  // namespace
}  // namespace tv::platform
