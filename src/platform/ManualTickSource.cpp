/*
 * Passes ticks from one driving thread to the link's thread under one mutex and condition
 * variable, with three counters: tick() issues a ticket, waitForNextTick() takes the pending time,
 * and the link's next waitForNextTick() marks the previous tick finished, which releases tick().
 * Pausing holds both sides back; closing wakes every waiter.
 */
#include "platform/ManualTickSource.h"

namespace tv::platform {

bool ManualTickSource::tick(Clock::time_point time)
{
    std::unique_lock lock(mutex_);
    if (paused_ || closed_)
        return false;
    pending_ = time;
    const std::uint64_t ticket = ++issued_;
    changed_.notify_all();
    // A tick already taken when the source closes still waits: with ticket 3 and taken_ 3, tick()
    // returns only once the link's next waitForNextTick() sets finished_ to 3.
    changed_.wait(lock, [&] { return finished_ >= ticket || (closed_ && taken_ < ticket); });
    if (finished_ >= ticket)
        return true;
    pending_.reset();  // closed before the link took it
    return false;
}

std::uint64_t ManualTickSource::deliveredTicks() const
{
    const std::lock_guard lock(mutex_);
    return taken_;
}

std::optional<DisplayLinkTickSource::Clock::time_point> ManualTickSource::waitForNextTick()
{
    std::unique_lock lock(mutex_);
    // Being here again means the callback of the tick taken last has returned.
    finished_ = taken_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return closed_ || (!paused_ && pending_); });
    if (closed_)
        return std::nullopt;
    const Clock::time_point time = *pending_;
    pending_.reset();
    ++taken_;
    return time;
}

void ManualTickSource::setPaused(bool paused)
{
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    changed_.notify_all();
}

void ManualTickSource::close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace tv::platform
