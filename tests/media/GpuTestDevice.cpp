#include "GpuTestDevice.h"

#include "media/FrameBus.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::test::gpu {

std::shared_ptr<platform::GpuDevice> sharedTestDevice()
{
    static const std::shared_ptr<platform::GpuDevice> device = [] {
        std::shared_ptr<platform::GpuDevice> shared = media::FrameBus::shared().device();
#if defined(__SANITIZE_ADDRESS__)
        if (shared) {
            auto commands = shared->makeCommandQueue()->makeCommandBuffer();
            commands->encode(QStringLiteral("pause leak checks"), [](platform::GpuContext&) {
                __lsan_disable();
                return model::Result<void>();
            });
            commands->commit();
            commands->waitUntilCompleted();
        }
#endif
        return shared;
    }();
    return device;
}

}  // namespace tv::test::gpu
