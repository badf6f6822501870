#pragma once
// The platform audio layer under the audio engine: lists the devices and
// opens output streams on them. RtAudioBackend talks to JACK, PulseAudio or
// ALSA; NullAudioBackend is a clocked stand-in without hardware. Device
// changes are found by an AudioDeviceMonitor polling devices().
// Any non-real-time thread; a backend must outlive the streams it opened.

#include "model/Result.h"
#include "platform/AudioDeviceInfo.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioInputStream.h"
#include "platform/AudioOutputStream.h"
#include "platform/AudioStream.h"

#include <QString>

#include <memory>

namespace tv::platform {

class AudioBackend : public AudioDeviceListSource {
public:
    // "jack", "pulse", "alsa" or "null"; the api part of every device uid.
    [[nodiscard]] virtual QString apiName() const = 0;

    // Opens a stopped stream. A device id of 0 opens the default output
    // device; an id that is not listed now fails.
    [[nodiscard]] virtual model::Result<std::unique_ptr<AudioOutputStream>>
    openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks) = 0;

    // Opens a stopped input stream on the device with `parameters.deviceUid`
    // (empty: the default input). A backend without capture fails.
    [[nodiscard]] virtual model::Result<std::unique_ptr<AudioInputStream>>
    openInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks);
    // The devices that can play, from devices().
    [[nodiscard]] model::Result<AudioDeviceList> outputDevices();
    // The default output device, from devices(); fails when nothing can play.
    [[nodiscard]] model::Result<AudioDeviceInfo> defaultOutputDevice();

protected:
    // The checks every backend makes before opening: a render callback and
    // a period of at least one frame; then a device found for the asked id
    // (nullptr when none) that has the asked number of output channels.
    [[nodiscard]] static model::Result<void> checkStreamRequest(const AudioStreamParameters& parameters,
                                                                const AudioStreamCallbacks& callbacks);
    [[nodiscard]] static model::Result<void> checkStreamDevice(const AudioStreamParameters& parameters,
                                                               const AudioDeviceInfo* device);
};

}  // namespace tv::platform
