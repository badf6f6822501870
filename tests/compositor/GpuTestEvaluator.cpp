/*
 * Helpers shared by the GPU tests: a device and an evaluator made once per process, a way to wait
 * on the device, and CompletionProbe, which records the pictures a callback is handed. Under
 * AddressSanitizer the first call to sharedDevice also switches off leak checks on the thread that
 * runs command buffers. CompletionProbe guards its call count and last picture with one mutex and
 * signals a condition variable, so a test can block until the callback has fired at least once.
 */
#include "GpuTestEvaluator.h"

#include "compositor/GpuImageEvaluator.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::test::gpu {

void pauseLeakChecksOnGpuThread([[maybe_unused]] platform::GpuDevice& device)
{
#if defined(__SANITIZE_ADDRESS__)
    // The command runs __lsan_disable on whichever thread executes command buffers; waiting for
    // completion makes sure it has run before the device is handed out.
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("pause leak checks"), [](platform::GpuContext&) {
        __lsan_disable();
        return model::Result<void>();
    });
    commands->commit();
    commands->waitUntilCompleted();
#endif
}

void drain(platform::GpuDevice& device)
{
    // Commits an empty command buffer and blocks until the device reports it complete.
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->commit();
    commands->waitUntilCompleted();
}

std::shared_ptr<platform::GpuDevice> sharedDevice()
{
    // A function-local static: the device is fetched and leak checks are paused only once, on
    // first call, and a missing device stays null for every later call.
    static const std::shared_ptr<platform::GpuDevice> device = [] {
        std::shared_ptr<platform::GpuDevice> shared = media::FrameBus::shared().device();
        if (shared)
            pauseLeakChecksOnGpuThread(*shared);
        return shared;
    }();
    return device;
}

std::shared_ptr<compositor::GpuImageEvaluator> sharedEvaluator()
{
    // No evaluator is made when there is no device, so callers get null in that case.
    static const std::shared_ptr<compositor::GpuImageEvaluator> evaluator =
        sharedDevice() ? compositor::GpuImageEvaluator::create(media::FrameBus::shared()) : nullptr;
    return evaluator;
}

void CompletionProbe::operator()(std::shared_ptr<media::PixelBuffer> picture)
{
    {
        std::lock_guard guard(lock_);
        // Count and picture change under the lock; the notify comes after the lock is released, so
        // waiters that wake can take it at once.
        ++calls_;
        picture_ = std::move(picture);
    }
    called_.notify_all();
}

bool CompletionProbe::waitForCall(std::chrono::seconds timeout)
{
    std::unique_lock guard(lock_);
    // The predicate returns at once if a call already happened, survives spurious wake-ups, and
    // gives false only when the timeout passes with no calls.
    return called_.wait_for(guard, timeout, [this] { return calls_ > 0; });
}

int CompletionProbe::calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

std::shared_ptr<media::PixelBuffer> CompletionProbe::picture() const
{
    std::lock_guard guard(lock_);
    return picture_;
}

}  // namespace tv::test::gpu
