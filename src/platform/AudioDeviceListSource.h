#pragma once
// Where a list of audio devices comes from: an audio backend, or a stand-in
// that a test changes at will. Implementations say which threads may call.

#include "model/Result.h"
#include "platform/AudioDeviceInfo.h"

namespace tv::platform {

class AudioDeviceListSource {
public:
    virtual ~AudioDeviceListSource() = default;

    // The devices present now, asked afresh on every call. May block while
    // the audio system answers; never call it on a real-time thread.
    [[nodiscard]] virtual model::Result<AudioDeviceList> devices() = 0;
};

}  // namespace tv::platform
