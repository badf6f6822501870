#pragma once
// The GL image-graph evaluator on the frame bus's device for the GL tests
// of this suite, or nullptr without a display; and a probe that records
// the calls of a render completion. Main thread of the tests.
//
// Under AddressSanitizer, leak checking is switched off on the GPU thread:
// Mesa's llvmpipe allocates from its JIT-compiled shader code, whose frames
// can be neither symbolized nor suppressed by library name, and keeps some
// of those blocks for the life of the process. The test threads, where the
// code under test allocates, stay checked.

#include "support/TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tv::media {
class PixelBuffer;
}

namespace tv::platform {
class GpuDevice;
}

namespace tv::compositor {
class GpuImageEvaluator;
}

namespace tv::test::gpu {

[[nodiscard]] std::shared_ptr<compositor::GpuImageEvaluator> sharedEvaluator();
[[nodiscard]] std::shared_ptr<platform::GpuDevice> sharedDevice();
// Pauses leak checks on the device's GPU thread (see above); waits for it.
void pauseLeakChecksOnGpuThread(platform::GpuDevice& device);
// Returns once every command buffer committed to `device` so far has run.
void drain(platform::GpuDevice& device);

// How long a test waits for GPU work to complete. A process's first jobs
// compile their shaders with llvmpipe's LLVM code generator, whose many
// small allocations all pass through the sanitizers' allocator: on a loaded
// machine that took over 60 s under the sanitizers (its stacks showed the
// GPU thread in LLVM's instruction selection, not waiting).
inline constexpr std::chrono::seconds kCompletionWait = std::chrono::seconds(60) * kSanitizerSlowdown;

// Counts completion calls and keeps the last picture. Any thread may call.
class CompletionProbe {
public:
    void operator()(std::shared_ptr<media::PixelBuffer> picture);
    // Waits until the completion has been called at least once, by default
    // for kCompletionWait.
    [[nodiscard]] bool waitForCall(std::chrono::seconds timeout = kCompletionWait);
    [[nodiscard]] int calls() const;
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> picture() const;

private:
    mutable std::mutex lock_;
    std::condition_variable called_;
    int calls_ = 0;
    std::shared_ptr<media::PixelBuffer> picture_;
};

}  // namespace tv::test::gpu
