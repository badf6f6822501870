#pragma once
// What paces a DisplayLink: the screen's refresh on the steady clock in the
// running program, ticks that a test hands over one by one under test.
//
// waitForNextTick() is called only from the link's own thread; setPaused()
// and close() from any thread. None of them allocates.

#include <chrono>
#include <optional>

namespace tv::platform {

class DisplayLinkTickSource {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DisplayLinkTickSource() = default;

    // Link thread. Waits while paused and until the next refresh is due, then
    // returns the refresh's time; returns none at once and forever after
    // close(). The link calls it again after every tick callback has
    // returned, so a call also says that the previous tick is finished.
    [[nodiscard]] virtual std::optional<Clock::time_point> waitForNextTick() = 0;
    // Any thread, never waits for a tick. A paused source delivers nothing.
    virtual void setPaused(bool paused) = 0;
    // Any thread. Ends the source: a waiting or later waitForNextTick()
    // returns none.
    virtual void close() = 0;
};

}  // namespace tv::platform
