#pragma once
// The watchdog of an output stream (JACK or RtAudio): a thread of its own
// looks at the stream every kAudioStreamWatchInterval and reports, through
// the stream's error reporter, a stream whose device or server went away
// (which it stops first) and a started stream whose callback has not run
// for the stall timeout (once, until the callback runs again). Neither
// audio API calls us back for both, so the stream is looked at rather than
// waited on. The clock is injectable; tests take one look at a time with
// check() and start no thread.
// Owner's thread for start() and stop(); check() on the watchdog's thread,
// or a test's while no thread runs.

#include "platform/AudioStream.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tv::platform {

class AudioStreamErrorReporter;

inline constexpr std::chrono::milliseconds kAudioStreamWatchInterval{100};

// A started stream whose callback has not run for this long counts as
// stalled: kAudioStreamMinStallTimeout, or eight of its periods when longer.
inline constexpr std::chrono::milliseconds kAudioStreamMinStallTimeout{1000};
inline constexpr int kAudioStreamStallPeriods = 8;
[[nodiscard]] std::chrono::milliseconds audioStreamStallTimeout(const AudioStreamFormat& format);

class AudioStreamWatchdog {
public:
    // What one look at the stream shows.
    struct Look {
        bool started = false;        // open, not closed, and started
        bool disconnected = false;   // its device or server went away
        std::int64_t callbacks = 0;  // render callbacks so far
    };
    // Called on the watchdog's thread with the stream's control mutex held.
    struct Hooks {
        std::function<Look()> look;
        // A started stream that went away: mark it stopped and close its
        // render gate, before the report goes out.
        std::function<void()> stopDisconnected;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `controlMutex` and `errors` are the stream's and outlive the watchdog;
    // `deviceName` goes into the reports. A null clock is steady_clock.
    AudioStreamWatchdog(std::mutex& controlMutex, Hooks hooks, const AudioStreamErrorReporter& errors,
                        QString deviceName, std::chrono::milliseconds stallTimeout, Clock clock = {});
    ~AudioStreamWatchdog();

    AudioStreamWatchdog(const AudioStreamWatchdog&) = delete;
    AudioStreamWatchdog& operator=(const AudioStreamWatchdog&) = delete;

    // Starts the looking thread.
    void start();
    // Wakes the thread and waits for it to end; the caller must not hold
    // the control mutex (a look may be waiting for it).
    void stop();

    // One look, as the thread takes it.
    void check();

private:
    void watch();

    std::mutex& controlMutex_;
    const Hooks hooks_;
    const AudioStreamErrorReporter& errors_;
    const QString deviceName_;
    const std::chrono::milliseconds stallTimeout_;
    const Clock clock_;

    // The looking thread's own.
    std::int64_t lastCallbacks_ = 0;
    std::chrono::steady_clock::time_point lastProgress_;
    bool stallReported_ = false;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watching_ = false;  // under watchMutex_
    std::thread thread_;
};

}  // namespace tv::platform
