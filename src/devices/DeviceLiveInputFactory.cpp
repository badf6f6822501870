#include "devices/DeviceLiveInputFactory.h"

#include "devices/frameshare/SyphonInputManager.h"
#include "devices/capture/VideoCaptureInputManager.h"

#include <utility>

namespace tv::devices {

DeviceLiveInputFactory::DeviceLiveInputFactory(CaptureBackend& captureBackend, Options options)
    : captureBackend_(captureBackend), options_(std::move(options))
{
}

std::shared_ptr<compositor::NDIInput> DeviceLiveInputFactory::makeNDIInput()
{
    NDIInputManager::Options options;
    options.library = options_.ndiLibrary;
    options.errors = options_.errorManager;
    return NDIInputManager::create(std::move(options));
}

std::shared_ptr<compositor::CaptureInput> DeviceLiveInputFactory::makeCaptureInput()
{
    VideoCaptureInputManager::Options options;
    options.backend = &captureBackend_;
    options.errorManager = options_.errorManager;
    return std::make_shared<VideoCaptureInputManager>(options);
}

std::shared_ptr<compositor::SyphonInput> DeviceLiveInputFactory::makeSyphonInput()
{
    SyphonInputManager::Options options;
    options.backend = options_.frameShare;
    options.errorManager = options_.errorManager;
    return SyphonInputManager::create(std::move(options));
}

}  // namespace tv::devices
