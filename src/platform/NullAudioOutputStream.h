#pragma once
// A stream on NullAudioBackend's virtual device. In real-time clocking a
// thread of its own renders one period at a time on a steady_clock
// schedule; in manual clocking the device's pump() renders it. Made only by
// NullAudioBackend. Owner's thread, as AudioOutputStream says; pump() and
// disconnect() come from NullAudioDevice.

#include "platform/AudioOutputStream.h"
#include "platform/AudioStreamErrorReporter.h"
#include "platform/NullAudioBackend.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tv::platform {

class NullAudioDevice;

class NullAudioOutputStream final : public AudioOutputStream {
public:
    NullAudioOutputStream(std::shared_ptr<NullAudioDevice> device, AudioStreamFormat format,
                          AudioStreamCallbacks callbacks, NullAudioBackend::OutputObserver observer);
    ~NullAudioOutputStream() override;

    [[nodiscard]] model::Result<void> start() override;
    [[nodiscard]] model::Result<void> stop() override;
    void close() override;

    [[nodiscard]] bool isRunning() const override { return running_.load(); }
    [[nodiscard]] const AudioStreamFormat& format() const override { return format_; }
    [[nodiscard]] std::int64_t underflowCount() const override { return underflows_.load(); }

    // Manual clocking: renders `frames` frames when started; returns how many.
    int pump(int frames);
    // The device was unplugged: stop, and tell the owner.
    void disconnect();

private:
    void stopLocked();
    void runClock();
    void renderBlock(int frames);

    const std::shared_ptr<NullAudioDevice> device_;
    const AudioStreamFormat format_;
    const AudioRenderCallback render_;
    const NullAudioBackend::OutputObserver observer_;
    AudioStreamErrorReporter errors_;

    // Working planes, allocated once at open: the render path allocates nothing.
    std::vector<std::vector<float>> planes_;
    std::vector<float*> planePointers_;
    std::int64_t sampleTime_ = 0;      // render thread only
    bool pendingUnderflow_ = false;    // render thread only

    std::mutex controlMutex_;  // start, stop, close, pump and disconnect, one at a time
    std::condition_variable wake_;  // with clockMutex_: ends the clock thread's wait on stop
    std::mutex clockMutex_;
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> underflows_{0};
    bool closed_ = false;  // under controlMutex_
    std::thread clockThread_;
};

}  // namespace tv::platform
