#include "platform/NullAudioBackend.h"

#include "platform/AudioDeviceId.h"
#include "platform/NullAudioDevice.h"
#include "platform/NullAudioOutputStream.h"

#include <utility>

namespace tv::platform {

const QString NullAudioBackend::kApiName = QStringLiteral("null");
const QString NullAudioBackend::kDeviceName = QStringLiteral("Null Output");

namespace {

const QString kBadSampleRateText = QStringLiteral("The audio device \"%1\" runs at %2 Hz; %3 Hz was asked for.");

AudioDeviceInfo makeDeviceInfo(const NullAudioBackend::Options& options)
{
    AudioDeviceList devices(1);
    AudioDeviceInfo& device = devices.front();
    device.name = NullAudioBackend::kDeviceName;
    device.apiName = NullAudioBackend::kApiName;
    device.outputChannels = options.channelCount;
    device.sampleRates = {options.sampleRate};
    device.preferredSampleRate = options.sampleRate;
    device.isDefaultOutput = true;
    assignAudioDeviceIds(devices);
    return device;
}

}  // namespace

NullAudioBackend::NullAudioBackend() : NullAudioBackend(Options{}) {}

NullAudioBackend::NullAudioBackend(Options options)
    : device_(std::make_shared<NullAudioDevice>(makeDeviceInfo(options), options.clocking == Clocking::manual))
    , observer_(std::move(options.outputObserver))
{
}

NullAudioBackend::~NullAudioBackend() = default;

model::Result<AudioDeviceList> NullAudioBackend::devices()
{
    if (!device_->isConnected())
        return AudioDeviceList{};
    return AudioDeviceList{device_->info()};
}

model::Result<std::unique_ptr<AudioOutputStream>>
NullAudioBackend::openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks)
{
    if (auto request = checkStreamRequest(parameters, callbacks); !request)
        return request.failure();
    const AudioDeviceInfo& device = device_->info();
    const bool listed =
        device_->isConnected() && (parameters.deviceId == kNoAudioDevice || parameters.deviceId == device.id);
    if (auto checked = checkStreamDevice(parameters, listed ? &device : nullptr); !checked)
        return checked.failure();
    const int sampleRate = parameters.sampleRate == 0 ? device.preferredSampleRate : parameters.sampleRate;
    if (sampleRate != device.preferredSampleRate)
        return model::fail(kBadSampleRateText.arg(device.name).arg(device.preferredSampleRate).arg(sampleRate));

    AudioStreamFormat format{device, sampleRate, parameters.channelCount, parameters.periodFrames};
    return std::unique_ptr<AudioOutputStream>(
        std::make_unique<NullAudioOutputStream>(device_, std::move(format), std::move(callbacks), observer_));
}

int NullAudioBackend::pump(int frames) { return device_->pump(frames); }

void NullAudioBackend::setDeviceConnected(bool connected) { device_->setConnected(connected); }

}  // namespace tv::platform
