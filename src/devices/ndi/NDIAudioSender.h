#pragma once
// NDIAudioSender: the program audio that goes out with the NDI video. It
// receives the main mixer's 1024-frame tap blocks, measures the gap to the
// last program video frame, interleaves the planes into a buffer made at
// construction and sends them through the process's shared NDI sender
// (platform::sendNDIAudioInterleaved32f, under ndiSenderLock()).
//
// Threads: sendAudio on the audio tap thread: it reads an atomic mirror of
// whether NDI output is on, allocates nothing, never waits for the main
// thread, takes ndiSenderLock() only around the runtime call and the
// manager's lock only inside exchangeClocks (one lock at a time).
// setEnabled and takeMeasuredGap from any thread.

#include "audio/MixerTapReceiver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::devices {

class NDIAudioSender final : public audio::MixerTapReceiver {
public:
    // Frames per block the buffer is made for, and the most channels a
    // block may carry (the mixer's limit).
    static constexpr int kBlockFrames = 1024;
    static constexpr int kMaximumChannels = 64;
    // A gap beyond this is not a measurement (ms): 0 is published instead.
    static constexpr double kMeasurableGapMs = 250.0;
    // A gap beyond this warns (ms), at most once per kWarningIntervalSeconds.
    static constexpr double kWarningGapMs = 100.0;
    static constexpr double kWarningIntervalSeconds = 10.0;

    struct Options {
        // Host seconds, monotonic; null: the steady clock.
        std::function<double()> hostClock;
        // Stores the audio time under the manager's lock and answers the host
        // time of the last program video frame, none before the first.
        std::function<std::optional<double>(double audioTime)> exchangeClocks;
        // Asks the main thread to take the newest gap (takeMeasuredGap); called
        // only when no such request is pending. Neither callback is called
        // once stop() has returned.
        std::function<void()> requestPublish;
        diagnostics::ErrorManager* errors = nullptr;  // non-owning; null: ErrorManager::shared()
    };

    static constexpr char kDriftMessage[] = "NDI A/V sync drift is %1ms. Audio/video timing out of alignment.";

    explicit NDIAudioSender(Options options);

    void setEnabled(bool enabled);
    // For good: no block is sent or measured any more, and none is in
    // progress when this returns (the callbacks' owner may then go).
    void stop();

    // Audio tap thread.
    void sendAudio(const audio::MixerTapBlock& block, const audio::MixerTapTime& time) override;

    // The newest measured gap (ms); clears the pending request.
    [[nodiscard]] double takeMeasuredGap();

private:
    void measure(double audioTime);

    const std::function<double()> hostClock_;
    const std::function<std::optional<double>(double)> exchangeClocks_;
    const std::function<void()> requestPublish_;
    diagnostics::ErrorManager* const errors_;
    std::unique_ptr<float[]> interleaved_;  // kBlockFrames × kMaximumChannels

    std::atomic<bool> isEnabled_{false};
    std::atomic<bool> isStopped_{false};
    // Held by sendAudio for its whole run; stop() waits on it. Only the tap
    // thread and stop() take it.
    std::mutex callLock_;
    std::atomic<double> measuredGap_{0.0};
    std::atomic<bool> publishPending_{false};
    // Tap thread only.
    double lastWarningTime_ = -std::numeric_limits<double>::infinity();
};

}  // namespace tv::devices
