/*
 * Gives AudioBackend its shared behaviour over the device list that devices() supplies. That
 * covers filtering the output devices, picking the default output and checking a stream request
 * before a backend opens it. It also holds an input opener that always fails. Both device queries
 * pass a failure from devices() on unchanged.
 */
#include "platform/AudioBackend.h"

#include "platform/AudioDeviceId.h"

namespace tv::platform {

namespace {

const QString kNoOutputDeviceText = QStringLiteral("No audio output device is available.");
const QString kNoSuchDeviceText = QStringLiteral("The audio device %1 is not available.");
const QString kNoRenderCallbackText = QStringLiteral("An audio stream needs a render callback.");
const QString kBadPeriodText = QStringLiteral("An audio period must hold at least one frame.");
const QString kBadChannelCountText =
    QStringLiteral("The audio device \"%1\" has %2 output channels; %3 were asked for.");

}  // namespace

model::Result<AudioDeviceList> AudioBackend::outputDevices()
{
    auto all = devices();
    if (!all)
        return all.failure();
    // outputDevicesOf does the filtering over the full list.
    return outputDevicesOf(*all);
}

model::Result<AudioDeviceInfo> AudioBackend::defaultOutputDevice()
{
    auto all = devices();
    if (!all)
        return all.failure();
    auto device = defaultOutputDeviceOf(*all);
    // A list with no default output becomes the no-output failure rather than an empty result.
    if (!device)
        return model::fail(kNoOutputDeviceText);
    return *device;
}

model::Result<void> AudioBackend::checkStreamRequest(const AudioStreamParameters& parameters,
                                                     const AudioStreamCallbacks& callbacks)
{
    // The callback is checked before the period, so a request with both faults reports the missing
    // callback.
    if (!callbacks.render)
        return model::fail(kNoRenderCallbackText);
    if (parameters.periodFrames < 1)
        return model::fail(kBadPeriodText);
    return {};
}

model::Result<void> AudioBackend::checkStreamDevice(const AudioStreamParameters& parameters,
                                                    const AudioDeviceInfo* device)
{
    if (!device || !device->hasOutput()) {
        // A request that named no device, kNoAudioDevice, reports that no output exists; any other
        // request names the device ID it asked for.
        return model::fail(parameters.deviceId == kNoAudioDevice ? kNoOutputDeviceText
                                                                 : kNoSuchDeviceText.arg(parameters.deviceId));
    }
    // The channel count must lie in 1..outputChannels. For example, 8 channels on a 2-channel
    // device fail with the device name, 2 and 8 in the message.
    if (parameters.channelCount < 1 || parameters.channelCount > device->outputChannels)
        return model::fail(kBadChannelCountText.arg(device->name).arg(device->outputChannels).arg(parameters.channelCount));
    return {};
}

model::Result<std::unique_ptr<AudioInputStream>> AudioBackend::openInputStream(const AudioInputParameters&,
                                                                              AudioInputCallbacks)
{
    // Unless a backend overrides it, opening an input always fails, naming the audio system
    // through apiName.
    return model::fail(QStringLiteral("The %1 audio system records nothing here.").arg(apiName()));
}

}  // namespace tv::platform
