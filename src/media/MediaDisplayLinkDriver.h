#pragma once
// The tick thread of one media player: a display link on a thread of its
// own ("com.tessaro.mediaengine.displayLink", "playerTick" to the OS, with
// a number for the second and later players at once) that calls the player's
// renderTick() once per refresh while the player plays. The driver holds
// the player weakly: a tick that finds it gone does nothing, and the tick
// function keeps no pointer to the driver, so the driver may go while a
// tick is finishing.
//
// Made, started, paused and invalidated by its player: start() on the main
// thread; setPaused() any thread; invalidate() from the player's teardown.

#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickSource.h"

#include <QString>

#include <memory>

namespace tv::media {

class MediaEnginePlayer;

class MediaDisplayLinkDriver {
public:
    static const QString kThreadName;  // "com.tessaro.mediaengine.displayLink"
    static constexpr char kOsThreadName[] = "playerTick";

    // `tickSource`: what paces the link; the main screen's refresh when null.
    explicit MediaDisplayLinkDriver(std::shared_ptr<platform::DisplayLinkTickSource> tickSource = nullptr);
    ~MediaDisplayLinkDriver();

    MediaDisplayLinkDriver(const MediaDisplayLinkDriver&) = delete;
    MediaDisplayLinkDriver& operator=(const MediaDisplayLinkDriver&) = delete;

    // Makes the link (paused) for `player` and returns once its thread runs.
    // Does nothing when started before.
    void start(std::weak_ptr<MediaEnginePlayer> player);
    // The link is paused exactly while the player's rate is 0 or less.
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const;
    // Ends the link without waiting for a tick in progress (which can only
    // find its player gone); the thread then runs out by itself.
    void invalidate();
    [[nodiscard]] bool isRunning() const;

private:
    std::shared_ptr<platform::DisplayLinkTickSource> tickSource_;
    std::unique_ptr<platform::DisplayLink> link_;
};

}  // namespace tv::media
