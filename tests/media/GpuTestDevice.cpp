#include "GpuTestDevice.h"

#include "media/FrameBus.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::test::gpu {

namespace {

std::shared_ptr<platform::GpuDevice> withoutLeakChecksOnItsThread(std::shared_ptr<platform::GpuDevice> device)
{
#if defined(__SANITIZE_ADDRESS__)
    if (device) {
        auto commands = device->makeCommandQueue()->makeCommandBuffer();
        commands->encode(QStringLiteral("pause leak checks"), [](platform::GpuContext&) {
            __lsan_disable();
            return model::Result<void>();
        });
        commands->commit();
        commands->waitUntilCompleted();
    }
#endif
    return device;
}

}  // namespace

std::shared_ptr<platform::GpuDevice> sharedTestDevice()
{
    static const std::shared_ptr<platform::GpuDevice> device =
        withoutLeakChecksOnItsThread(media::FrameBus::shared().device());
    return device;
}

std::shared_ptr<platform::GpuDevice> secondTestDevice()
{
    static const std::shared_ptr<platform::GpuDevice> device = [] {
        if (!sharedTestDevice())
            return std::shared_ptr<platform::GpuDevice>();
        auto made = platform::GpuDevice::create();
        return withoutLeakChecksOnItsThread(made ? *made : nullptr);
    }();
    return device;
}

}  // namespace tv::test::gpu
