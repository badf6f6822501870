#pragma once
// Real media players on a null audio backend with manual clocking, each with
// its own manual tick source (a display link that ticks only when the test
// says); the host clock is the caller's. Main thread. The players, their
// audio engine and backend live in the source file, so that test files that
// only hand players on do not compile the player's headers.

#include <functional>
#include <memory>

namespace tv::media {
class MediaEnginePlayer;
}

namespace tv::playout::test {

class PlayerFarm {
public:
    explicit PlayerFarm(std::function<double()> hostClock);
    // Waits until every player made has gone.
    ~PlayerFarm();
    PlayerFarm(const PlayerFarm&) = delete;
    PlayerFarm& operator=(const PlayerFarm&) = delete;

    std::shared_ptr<media::MediaEnginePlayer> make();

    // One display-link tick of every live, running player.
    void tickAll();
    [[nodiscard]] int made() const;
    [[nodiscard]] int live() const;

private:
    class Players;
    std::unique_ptr<Players> players_;
};

}  // namespace tv::playout::test
