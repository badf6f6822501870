#pragma once
// The frame bus's GPU device for the GL tests of this suite, or nullptr
// without a display. Main thread of the tests.
//
// Under AddressSanitizer, leak checking is switched off on the GPU thread:
// Mesa's llvmpipe allocates from its JIT-compiled shader code, whose frames
// can be neither symbolized nor suppressed by library name, and keeps some
// of those blocks for the life of the process. The test threads, where the
// code under test allocates, stay checked.

#include <memory>

namespace tv::platform {
class GpuDevice;
}

namespace tv::test::gpu {

[[nodiscard]] std::shared_ptr<platform::GpuDevice> sharedTestDevice();
// A second device of the same share group, with its own context and GPU
// thread (as a renderer with a device of its own has); nullptr without a
// display.
[[nodiscard]] std::shared_ptr<platform::GpuDevice> secondTestDevice();

}  // namespace tv::test::gpu
