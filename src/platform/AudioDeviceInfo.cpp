/*
 * Filters and searches an AudioDeviceList by value and keeps the list's order; each lookup returns
 * a copy of the device or nullopt.
 */
#include "platform/AudioDeviceInfo.h"

#include <algorithm>
#include <iterator>

namespace tv::platform {

AudioDeviceList outputDevicesOf(const AudioDeviceList& devices)
{
    AudioDeviceList outputs;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(outputs),
                 [](const AudioDeviceInfo& device) { return device.hasOutput(); });
    return outputs;
}

AudioDeviceList inputDevicesOf(const AudioDeviceList& devices)
{
    AudioDeviceList inputs;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(inputs),
                 [](const AudioDeviceInfo& device) { return device.hasInput(); });
    return inputs;
}

std::optional<AudioDeviceInfo> findAudioDevice(const AudioDeviceList& devices, quint32 id)
{
    // 0 means no device, so it never matches, even a device whose id was left at 0.
    if (id == 0)
        return std::nullopt;
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [id](const AudioDeviceInfo& device) { return device.id == id; });
    if (found == devices.end())
        return std::nullopt;
    return *found;
}

std::optional<AudioDeviceInfo> defaultOutputDeviceOf(const AudioDeviceList& devices)
{
    // A device marked as the default output but with no output channels is passed over.
    const auto marked = std::find_if(devices.begin(), devices.end(), [](const AudioDeviceInfo& device) {
        return device.isDefaultOutput && device.hasOutput();
    });
    if (marked != devices.end())
        return *marked;
    // This is the fallback, the first device that can play; an empty list or a list of inputs only
    // gives nullopt.
    const auto first = std::find_if(devices.begin(), devices.end(),
                                    [](const AudioDeviceInfo& device) { return device.hasOutput(); });
    if (first == devices.end())
        return std::nullopt;
    return *first;
}

}  // namespace tv::platform
