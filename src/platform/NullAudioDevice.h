#pragma once
// The virtual device behind NullAudioBackend, shared by the backend and the
// streams opened on it: its description, whether it is plugged in, and the
// open streams that pump() and unplugging reach. Any non-real-time thread.

#include "platform/AudioDeviceInfo.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace tv::platform {

class NullAudioOutputStream;

class NullAudioDevice {
public:
    NullAudioDevice(AudioDeviceInfo info, bool manualClocking);

    [[nodiscard]] const AudioDeviceInfo& info() const { return info_; }
    [[nodiscard]] bool manualClocking() const { return manualClocking_; }
    [[nodiscard]] bool isConnected() const { return connected_.load(); }

    void attach(NullAudioOutputStream* stream);
    void detach(NullAudioOutputStream* stream);

    int pump(int frames);
    void setConnected(bool connected);

private:
    const AudioDeviceInfo info_;
    const bool manualClocking_;
    std::atomic<bool> connected_{true};
    std::mutex streamsMutex_;  // guards streams_; taken before any stream's own lock
    std::vector<NullAudioOutputStream*> streams_;  // non-owning; each detaches when it closes
};

}  // namespace tv::platform
