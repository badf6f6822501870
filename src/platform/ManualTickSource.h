#pragma once
// A DisplayLinkTickSource that ticks only when told to: tests (and tools
// that render offline) drive a DisplayLink deterministically with it. The
// link still runs its tick on its own thread; tick() waits until that tick
// has been handled, so the caller sees its effects on return.
// Made paused, like the screen's source.
//
// tick() from one driving thread at a time; the rest as DisplayLinkTickSource.

#include "platform/DisplayLinkTickSource.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tv::platform {

class ManualTickSource final : public DisplayLinkTickSource {
public:
    // Hands one tick with time `time` to the link's thread and waits until
    // the link's tick callback for it has returned. Returns false at once,
    // delivering nothing, while the source is paused or closed, and false
    // when it is closed before the tick was taken. The link must have been
    // started: an unstarted, unpaused link never takes the tick.
    bool tick(Clock::time_point time = Clock::now());
    // Ticks that reached the link's callback so far.
    [[nodiscard]] std::uint64_t deliveredTicks() const;

    std::optional<Clock::time_point> waitForNextTick() override;
    void setPaused(bool paused) override;
    void close() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = true;
    bool closed_ = false;
    std::optional<Clock::time_point> pending_;
    std::uint64_t issued_ = 0;    // ticks handed over by tick()
    std::uint64_t taken_ = 0;     // ticks the link thread has taken
    std::uint64_t finished_ = 0;  // taken ticks whose callback has returned
};

}  // namespace tv::platform
