#include "devices/CaptureLiveInputFactory.h"

#include "compositor/NDIInput.h"
#include "compositor/SyphonInput.h"
#include "devices/VideoCaptureInputManager.h"

#include <utility>

namespace tv::devices {

CaptureLiveInputFactory::CaptureLiveInputFactory(CaptureBackend& backend,
                                                 std::shared_ptr<compositor::LiveInputFactory> others)
    : backend_(backend), others_(others ? std::move(others) : compositor::LiveInputFactory::unavailable())
{
}

std::shared_ptr<compositor::NDIInput> CaptureLiveInputFactory::makeNDIInput()
{
    return others_->makeNDIInput();
}

std::shared_ptr<compositor::CaptureInput> CaptureLiveInputFactory::makeCaptureInput()
{
    VideoCaptureInputManager::Options options;
    options.backend = &backend_;
    return std::make_shared<VideoCaptureInputManager>(options);
}

std::shared_ptr<compositor::SyphonInput> CaptureLiveInputFactory::makeSyphonInput()
{
    return others_->makeSyphonInput();
}

}  // namespace tv::devices
