/*
 * Renders a stream of the null device into zeroed planes that it owns, hands each block to the
 * render callback and then to the observer, and advances the sample time. The constructor attaches
 * the stream to the device and close() detaches it. In real-time clocking start() runs runClock on
 * its own thread; in manual clocking the device calls pump(). controlMutex_ serialises the control
 * calls, while clockMutex_ and wake_ let stopLocked end the clock thread's timed wait at once.
 */
#include "platform/NullAudioOutputStream.h"

#include "platform/NullAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tv::platform {

namespace {

const QString kNullOutputDisconnectedText = QStringLiteral("The null audio output was disconnected.");
const QString kNotConnectedText = QStringLiteral("The null audio output is not connected.");

// A clock that falls further behind than this (the process was stopped, or
// the render callback overran badly) counts one underflow and starts its
// schedule afresh instead of rendering the missed periods in a burst.
constexpr int kMaxLatePeriods = 4;

}  // namespace

NullAudioOutputStream::NullAudioOutputStream(std::shared_ptr<NullAudioDevice> device, AudioStreamFormat format,
                                             AudioStreamCallbacks callbacks,
                                             NullAudioBackend::OutputObserver observer)
    : device_(std::move(device))
    , format_(std::move(format))
    , render_(callbacks.render)
    , observer_(std::move(observer))
    , errors_(std::move(callbacks))
    , planes_(static_cast<size_t>(format_.channelCount), std::vector<float>(static_cast<size_t>(format_.periodFrames)))
{
    for (auto& plane : planes_)
        planePointers_.push_back(plane.data());
    // Attached from the moment it opens, so pump and unplugging reach it even before start(); pump
    // returns 0 until then.
    device_->attach(this);
}

NullAudioOutputStream::~NullAudioOutputStream() { close(); }

model::Result<void> NullAudioOutputStream::start()
{
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return model::fail(kClosedText);
    if (!device_->isConnected())
        return model::fail(kNotConnectedText);
    // Starting again while running keeps the existing clock thread.
    if (running_.load())
        return {};
    running_.store(true);
    if (!device_->manualClocking())
        clockThread_ = std::thread([this] { runClock(); });
    return {};
}

model::Result<void> NullAudioOutputStream::stop()
{
    const std::lock_guard lock(controlMutex_);
    stopLocked();
    return {};
}

void NullAudioOutputStream::close()
{
    // Detach first: the device takes its lock before a stream's.
    device_->detach(this);
    // The closed_ check makes a second close, such as the destructor after an explicit close, do
    // nothing; errors are disabled before stopping so nothing is reported after close.
    const std::lock_guard lock(controlMutex_);
    if (closed_)
        return;
    closed_ = true;
    errors_.disable();
    stopLocked();
}

int NullAudioOutputStream::pump(int frames)
{
    const std::lock_guard lock(controlMutex_);
    if (!running_.load())
        return 0;
    int rendered = 0;
    // Blocks never exceed the period that the planes were sized for; e.g. 600 frames with a
    // 256-frame period renders 256, 256 and 88.
    while (rendered < frames) {
        const int block = std::min(frames - rendered, format_.periodFrames);
        renderBlock(block);
        rendered += block;
    }
    return rendered;
}

void NullAudioOutputStream::disconnect()
{
    const std::lock_guard lock(controlMutex_);
    // Only an open, running stream stops and reports disconnected, so each unplugging reports
    // once.
    if (closed_ || !running_.load())
        return;
    stopLocked();
    errors_.report({AudioStreamError::Kind::disconnected, kNullOutputDisconnectedText});
}

void NullAudioOutputStream::stopLocked()
{
    {
        // Clearing running_ under clockMutex_ stops the clock thread from testing its wait
        // predicate and then missing the notify.
        const std::lock_guard clockLock(clockMutex_);
        running_.store(false);
    }
    wake_.notify_all();
    // The clock thread never takes controlMutex_, so joining while holding it cannot block on the
    // caller.
    if (clockThread_.joinable())
        clockThread_.join();
}

void NullAudioOutputStream::runClock()
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(format_.periodFrames) / format_.sampleRate));
    // Deadlines count from one origin so that rounding does not drift.
    auto origin = Clock::now();
    std::int64_t periodsDue = 0;
    std::unique_lock clockLock(clockMutex_);
    while (running_.load()) {
        // The lock is released while rendering so that stopLocked only waits for the brief flag
        // update.
        clockLock.unlock();
        renderBlock(format_.periodFrames);
        clockLock.lock();
        ++periodsDue;
        // With a period of about 5.33 ms, the third deadline is origin plus about 16 ms, whatever
        // the earlier waits actually took.
        auto deadline = origin + period * periodsDue;
        // When more than kMaxLatePeriods periods behind, it counts an underflow, flags the next
        // block and restarts the schedule with a deadline of now, so the next block renders at
        // once.
        if (Clock::now() - deadline > period * kMaxLatePeriods) {
            underflows_.fetch_add(1);
            pendingUnderflow_ = true;
            origin = Clock::now();
            periodsDue = 0;
            deadline = origin;
        }
        // The wait ends early as soon as running_ turns false.
        wake_.wait_until(clockLock, deadline, [this] { return !running_.load(); });
    }
}

void NullAudioOutputStream::renderBlock(int frames)
{
    // Zeroed first, so a render callback that writes nothing yields silence.
    for (float* plane : planePointers_)
        std::fill_n(plane, frames, 0.0f);
    // The underflow flag reaches only the first block after the reset.
    const AudioRenderTime time{sampleTime_, double(format_.sampleRate), pendingUnderflow_};
    pendingUnderflow_ = false;
    if (render_)
        render_(planePointers_.data(), format_.channelCount, frames, time);
    if (observer_)
        observer_(planePointers_.data(), format_.channelCount, frames);
    sampleTime_ += frames;
}

}  // namespace tv::platform
