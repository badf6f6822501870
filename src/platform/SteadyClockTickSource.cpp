/*
 * Paces ticks at a fixed period on the steady clock. The constructor turns the rate into a period.
 * waitForNextTick sleeps on `wake_` until the next deadline. setPaused and close change the shared
 * flags under the same mutex and wake the waiter so it looks at them again. A resume clears the
 * deadline, so the rhythm restarts one period after the first wait that follows it.
 */
#include "platform/SteadyClockTickSource.h"

#include <cmath>

namespace tv::platform {

namespace {

DisplayLinkTickSource::Clock::duration periodFor(double ticksPerSecond)
{
    // A rate of zero, a negative rate, NaN or infinity would give no usable period; 60 ticks a
    // second gives 1/60 s, cast down to the clock's own unit.
    if (!std::isfinite(ticksPerSecond) || ticksPerSecond <= 0.0)
        ticksPerSecond = SteadyClockTickSource::kFallbackTicksPerSecond;
    return std::chrono::duration_cast<DisplayLinkTickSource::Clock::duration>(
        std::chrono::duration<double>(1.0 / ticksPerSecond));
}

}  // namespace

SteadyClockTickSource::SteadyClockTickSource(double ticksPerSecond) : period_(periodFor(ticksPerSecond)) {}

std::optional<DisplayLinkTickSource::Clock::time_point> SteadyClockTickSource::waitForNextTick()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_)
            return std::nullopt;
        if (paused_) {
            wake_.wait(lock);
            continue;
        }
        if (!nextDeadline_)
            nextDeadline_ = Clock::now() + period_;
        const Clock::time_point deadline = *nextDeadline_;
        if (wake_.wait_until(lock, deadline) == std::cv_status::no_timeout)
            continue;  // woken by pause, close or a spurious wake-up: look again
        // While the lock was being taken back after the timeout, a pause, a close or a resume that
        // set a new deadline may have happened; any of these sends the loop round again.
        if (closed_ || paused_ || !nextDeadline_ || *nextDeadline_ != deadline)
            continue;
        const Clock::time_point now = Clock::now();
        if (now < deadline)
            continue;
        // Example: period 10 ms, deadline at 100 ms, woken at 135 ms. Then 110 is already past, so
        // the next tick is due at 145.
        Clock::time_point next = deadline + period_;
        if (next <= now)
            next = now + period_;  // stalled for more than a period: skip, do not catch up
        nextDeadline_ = next;
        return now;
    }
}

void SteadyClockTickSource::setPaused(bool paused)
{
    {
        const std::lock_guard lock(mutex_);
        if (paused_ == paused)
            return;
        paused_ = paused;
        nextDeadline_.reset();
    }
    wake_.notify_all();
}

void SteadyClockTickSource::close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
}

}  // namespace tv::platform
