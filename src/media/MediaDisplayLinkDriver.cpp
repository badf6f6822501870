/*
 * Runs one player's render ticks on a display link: start() builds the link once with a tick that
 * holds the player only weakly, and the other members forward to that link, reporting a
 * not-yet-started driver as paused and not running.
 */
#include "media/MediaDisplayLinkDriver.h"

#include "media/MediaEnginePlayer.h"

#include <utility>

namespace tv::media {

const QString MediaDisplayLinkDriver::kThreadName = QStringLiteral("com.tessaro.mediaengine.displayLink");

MediaDisplayLinkDriver::MediaDisplayLinkDriver(std::shared_ptr<platform::DisplayLinkTickSource> tickSource)
    : tickSource_(std::move(tickSource))
{
}

MediaDisplayLinkDriver::~MediaDisplayLinkDriver() { invalidate(); }

void MediaDisplayLinkDriver::start(std::weak_ptr<MediaEnginePlayer> player)
{
    // A second start() keeps the first link and its player.
    if (link_)
        return;
    // Only the weak player: the tick must not reach into the driver, which
    // its player may destroy while a tick is still returning.
    auto tick = [player = std::move(player)](platform::DisplayLink::Clock::time_point) {
        if (const std::shared_ptr<MediaEnginePlayer> strong = player.lock())
            strong->renderTick();
    };
    const QByteArray osName(kOsThreadName);
    // Without a tick source the link is made by the constructor that takes none.
    link_ = tickSource_ ? std::make_unique<platform::DisplayLink>(kThreadName, tickSource_, std::move(tick), osName)
                        : std::make_unique<platform::DisplayLink>(kThreadName, std::move(tick), osName);
    link_->start();
}

void MediaDisplayLinkDriver::setPaused(bool paused)
{
    if (link_)
        link_->setPaused(paused);
}

bool MediaDisplayLinkDriver::isPaused() const { return !link_ || link_->isPaused(); }

void MediaDisplayLinkDriver::invalidate()
{
    // link_ stays set after stopping, so a later start() does nothing.
    if (link_)
        link_->stop(false);
}

bool MediaDisplayLinkDriver::isRunning() const { return link_ && link_->isRunning(); }

}  // namespace tv::media
