#pragma once
// The share group of a GPU device's context, read on its GPU thread. Leak
// checks stay off on that thread under AddressSanitizer, as on every GPU
// thread of the tests: llvmpipe allocates there from code it compiles at
// run time, whose frames no suppression can name.

#include "model/Result.h"
#include "platform/GpuCommandBuffer.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <QOpenGLContext>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tv::test {

inline QOpenGLContextGroup* shareGroupOf(platform::GpuDevice& device)
{
    QOpenGLContextGroup* group = nullptr;
    auto commands = device.makeCommandQueue()->makeCommandBuffer();
    commands->encode(QStringLiteral("share group"), [&group](platform::GpuContext& context) {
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

}  // namespace tv::test
