/*
 * Tracks the open output streams under streamsMutex_ and passes pump() and unplugging on to each
 * of them while holding that lock, which is taken before any stream's own lock.
 */
#include "platform/NullAudioDevice.h"

#include "platform/NullAudioOutputStream.h"

#include <algorithm>
#include <utility>

namespace tv::platform {

NullAudioDevice::NullAudioDevice(AudioDeviceInfo info, bool manualClocking)
    : info_(std::move(info))
    , manualClocking_(manualClocking)
{
}

void NullAudioDevice::attach(NullAudioOutputStream* stream)
{
    const std::lock_guard lock(streamsMutex_);
    streams_.push_back(stream);
}

void NullAudioDevice::detach(NullAudioOutputStream* stream)
{
    const std::lock_guard lock(streamsMutex_);
    std::erase(streams_, stream);
}

int NullAudioDevice::pump(int frames)
{
    // Real-time streams render themselves, so pumping them does nothing.
    if (!manualClocking_ || frames <= 0)
        return 0;
    const std::lock_guard lock(streamsMutex_);
    int rendered = 0;
    // Streams that are not started render 0, so the largest count is what a running stream
    // rendered.
    for (NullAudioOutputStream* stream : streams_)
        rendered = std::max(rendered, stream->pump(frames));
    return rendered;
}

void NullAudioDevice::setConnected(bool connected)
{
    // The exchange returns the old state: no change, or plugging back in, does nothing; only going
    // from connected to unplugged disconnects each stream.
    if (connected_.exchange(connected) == connected || connected)
        return;
    const std::lock_guard lock(streamsMutex_);
    for (NullAudioOutputStream* stream : streams_)
        stream->disconnect();
}

}  // namespace tv::platform
