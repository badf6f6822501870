#pragma once
// Carries a stream's errors from the thread that finds them to the owner's
// error callback, as a queued call on the owner's context object, and drops
// them for good once the stream is closed. report() from any thread but a
// real-time one (it allocates); disable() from the owner's thread.
// Also how often the streams' watchdogs look, and when they call a started
// stream stalled.

#include "platform/AudioStream.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tv::platform {

inline constexpr std::chrono::milliseconds kAudioStreamWatchInterval{100};

// A started stream whose callback has not run for this long counts as
// stalled: kAudioStreamMinStallTimeout, or eight of its periods when longer.
inline constexpr std::chrono::milliseconds kAudioStreamMinStallTimeout{1000};
inline constexpr int kAudioStreamStallPeriods = 8;
[[nodiscard]] std::chrono::milliseconds audioStreamStallTimeout(const AudioStreamFormat& format);

class AudioStreamErrorReporter {
public:
    explicit AudioStreamErrorReporter(AudioStreamCallbacks callbacks);
    ~AudioStreamErrorReporter();

    AudioStreamErrorReporter(const AudioStreamErrorReporter&) = delete;
    AudioStreamErrorReporter& operator=(const AudioStreamErrorReporter&) = delete;

    void report(AudioStreamError error) const;
    // No error reaches the callback after this, also none already queued
    // when disable() runs on the context's thread.
    void disable();

private:
    std::function<void(const AudioStreamError&)> callback_;
    QPointer<QObject> context_;
    std::shared_ptr<std::atomic<bool>> enabled_;
};

}  // namespace tv::platform
