#pragma once
// The live-input factory whose capture inputs are VideoCaptureInputManagers
// on one capture backend; NDI and frame-sharing inputs come from the factory
// it wraps, so each kind of input can be filled in on its own.
//
// Main thread.

#include "compositor/LiveInputFactory.h"

#include <memory>

namespace tv::devices {

class CaptureBackend;

class CaptureLiveInputFactory final : public compositor::LiveInputFactory {
public:
    // `backend` is not owned and must outlive every input made. `others`
    // makes the other kinds; LiveInputFactory::unavailable() when null.
    CaptureLiveInputFactory(CaptureBackend& backend, std::shared_ptr<compositor::LiveInputFactory> others);

    [[nodiscard]] std::shared_ptr<compositor::NDIInput> makeNDIInput() override;
    [[nodiscard]] std::shared_ptr<compositor::CaptureInput> makeCaptureInput() override;
    [[nodiscard]] std::shared_ptr<compositor::SyphonInput> makeSyphonInput() override;

private:
    CaptureBackend& backend_;
    std::shared_ptr<compositor::LiveInputFactory> others_;
};

}  // namespace tv::devices
