#pragma once
// One audio device as the platform audio layer lists it, and the lookups
// callers make in such a list. Plain values; any thread.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::platform {

struct AudioDeviceInfo {
    // Stable while the device exists and across restarts (a hash of the API
    // and device name, see AudioDeviceId.h); 0 never names a device.
    quint32 id = 0;
    QString uid;      // "<api>:<name>", "#<n>" appended for the n-th device of one name
    QString name;     // as the audio system shows it
    QString apiName;  // "jack", "pulse", "alsa" or "null"
    int outputChannels = 0;
    int inputChannels = 0;
    std::vector<int> sampleRates;  // hertz, as far as the audio system tells
    int preferredSampleRate = 0;   // hertz; 0 when unknown
    bool isDefaultOutput = false;
    bool isDefaultInput = false;

    [[nodiscard]] bool hasOutput() const { return outputChannels > 0; }
    [[nodiscard]] bool hasInput() const { return inputChannels > 0; }

    friend bool operator==(const AudioDeviceInfo&, const AudioDeviceInfo&) = default;
};

// In the audio system's own order.
using AudioDeviceList = std::vector<AudioDeviceInfo>;

// The devices that can play, in list order.
[[nodiscard]] AudioDeviceList outputDevicesOf(const AudioDeviceList& devices);
// The devices that can record, in list order.
[[nodiscard]] AudioDeviceList inputDevicesOf(const AudioDeviceList& devices);

[[nodiscard]] std::optional<AudioDeviceInfo> findAudioDevice(const AudioDeviceList& devices, quint32 id);

// The device marked as the default output; when none is marked (JACK has no
// such notion), the first device that can play.
[[nodiscard]] std::optional<AudioDeviceInfo> defaultOutputDeviceOf(const AudioDeviceList& devices);

}  // namespace tv::platform
