#pragma once
// The live-input factory of the application: NDI layers get an
// NDIInputManager on the NDI runtime, capture layers a
// VideoCaptureInputManager on one capture backend, frame-sharing layers a
// SyphonInputManager on one frame-sharing backend.
//
// Main thread.

#include "compositor/LiveInputFactory.h"
#include "devices/ndi/NDIInputManager.h"

#include <memory>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::platform {
class FrameShare;
}

namespace tv::devices {

class CaptureBackend;

class DeviceLiveInputFactory final : public compositor::LiveInputFactory {
public:
    struct Options {
        // Where NDI inputs find the runtime; NDIReceiveLibrary::shared()
        // when null.
        NDIInputManager::LibraryProvider ndiLibrary;
        // The frame-sharing backend of every frame-sharing input; the
        // system's (PipeWire) when null, reached when the first such input
        // is made.
        std::shared_ptr<platform::FrameShare> frameShare;
        // Where the inputs report; the shared manager when null. Not owned.
        diagnostics::ErrorManager* errorManager = nullptr;
    };

    // `captureBackend` is not owned and must outlive every input made.
    DeviceLiveInputFactory(CaptureBackend& captureBackend, Options options);

    [[nodiscard]] std::shared_ptr<compositor::NDIInput> makeNDIInput() override;
    [[nodiscard]] std::shared_ptr<compositor::CaptureInput> makeCaptureInput() override;
    [[nodiscard]] std::shared_ptr<compositor::SyphonInput> makeSyphonInput() override;

private:
    CaptureBackend& captureBackend_;
    Options options_;
};

}  // namespace tv::devices
