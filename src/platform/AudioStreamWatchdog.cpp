/*
 * A thread wakes every watch interval and calls check(). check() takes the stream's control mutex
 * and reads a Look through the hooks. It then resets, stops and reports a disconnect, records
 * progress, or reports a stall once. The progress state is touched only by check().
 */
#include "platform/AudioStreamWatchdog.h"

#include "platform/AudioStreamErrorReporter.h"
#include "platform/AudioStreamTexts.h"

#include <algorithm>
#include <utility>

namespace tv::platform {

std::chrono::milliseconds audioStreamStallTimeout(const AudioStreamFormat& format)
{
    // For example, 8 periods of 512 frames at 48000 Hz give 85 ms, so the 1000 ms minimum wins; 8
    // periods of 8192 frames give 1365 ms. A sample rate of 0 is treated as 1.
    const auto periods = std::chrono::milliseconds(std::int64_t(kAudioStreamStallPeriods) * format.periodFrames * 1000 /
                                                   std::max(1, format.sampleRate));
    return std::max(kAudioStreamMinStallTimeout, periods);
}

AudioStreamWatchdog::AudioStreamWatchdog(std::mutex& controlMutex, Hooks hooks, const AudioStreamErrorReporter& errors,
                                         QString deviceName, std::chrono::milliseconds stallTimeout, Clock clock)
    : controlMutex_(controlMutex)
    , hooks_(std::move(hooks))
    , errors_(errors)
    , deviceName_(std::move(deviceName))
    , stallTimeout_(stallTimeout)
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    , lastProgress_(clock_())
{}

AudioStreamWatchdog::~AudioStreamWatchdog() { stop(); }

void AudioStreamWatchdog::start()
{
    if (thread_.joinable())
        return;
    // The stall is timed from this start, not from construction or an earlier run.
    lastProgress_ = clock_();
    watching_ = true;
    thread_ = std::thread([this] { watch(); });
}

void AudioStreamWatchdog::stop()
{
    {
        const std::lock_guard lock(watchMutex_);
        watching_ = false;
    }
    watchWake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void AudioStreamWatchdog::watch()
{
    std::unique_lock lock(watchMutex_);
    while (watching_) {
        // The predicate lets stop() end the wait at once instead of after the interval.
        watchWake_.wait_for(lock, kAudioStreamWatchInterval, [this] { return !watching_; });
        if (!watching_)
            break;
        // watchMutex_ is released during the look, so stop() can clear watching_ while check()
        // waits for the control mutex.
        lock.unlock();
        check();
        lock.lock();
    }
}

void AudioStreamWatchdog::check()
{
    const auto now = clock_();
    const std::lock_guard lock(controlMutex_);
    const Look look = hooks_.look();
    // A stream that is not started resets its progress, so a later start counts the stall afresh.
    if (!look.started) {
        lastCallbacks_ = look.callbacks;
        lastProgress_ = now;
        stallReported_ = false;
        return;
    }
    // Looked at before the callbacks' progress: a last block that ran in
    // this interval does not hold the report back by another one.
    if (look.disconnected) {
        hooks_.stopDisconnected();
        errors_.report({AudioStreamError::Kind::disconnected, kAudioStreamDisconnectedText.arg(deviceName_)});
        return;
    }
    if (look.callbacks != lastCallbacks_) {
        lastCallbacks_ = look.callbacks;
        lastProgress_ = now;
        stallReported_ = false;
        return;
    }
    // stallReported_ limits this to one report until the callback count moves or the stream stops.
    if (!stallReported_ && now - lastProgress_ > stallTimeout_) {
        stallReported_ = true;
        errors_.report({AudioStreamError::Kind::stalled, kAudioStreamStalledText.arg(deviceName_)});
    }
}

}  // namespace tv::platform
