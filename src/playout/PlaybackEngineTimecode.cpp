// Timecode chase: the on-air player of a cue with chasing on follows the
// LTC or MTC position the external-control readers publish: one seek to
// take it up, then by rate, a seek again only when the timecode jumps.
// Main thread (the readers publish there).

#include "playout/PlaybackEngine.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/ExternalControl.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::playout {

void PlaybackEngine::subscribeTimecode()
{
    for (Subscription& s : timecodeSubscriptions_)
        s.reset();
    ExternalControl* control = services_.externalControl;
    if (!manager_ || !control)
        return;
    QPointer<PlaybackEngine> self(this);
    const auto onTimecode = [self](const std::optional<model::SMPTETimecode>& timecode) {
        if (self && timecode)
            self->chaseTimecode(*timecode);
    };
    const auto onSignal = [self](bool) {
        if (self)
            self->timecodeSignalLost();
    };
    // Each delivers its current value at once, so both operations run here.
    timecodeSubscriptions_[0] = control->subscribeLTCTimecode(onTimecode);
    timecodeSubscriptions_[1] = control->subscribeLTCSignal(onSignal);
    timecodeSubscriptions_[2] = control->subscribeMTCTimecode(onTimecode);
    timecodeSubscriptions_[3] = control->subscribeMTCSignal(onSignal);
}

void PlaybackEngine::chaseTimecode(const model::SMPTETimecode& timecode)
{
    if (isFrozen_)
        return;
    const auto& cue = onAirCue();
    if (!cue || !cue->timecodeChaseEnabled)
        return;
    const Player& player = slot(activeBuffer_).player;
    if (!player)
        return;
    if (chase_.player.lock() != player)
        chase_ = ChaseState{player, false, false, 0, 0.0, 0.0, 0.0};
    const auto trigger = model::SMPTETimecode::parse(cue->timecodeTrigger, timecode.frameRate);
    if (!trigger)
        return;
    const double target = cue->inPoint + (timecode.totalSeconds() - trigger->totalSeconds());
    if (target < 0.0) {
        setChaseRate(player, 0.0F);
        return;
    }
    const double end = cue->outPoint.value_or(cue->duration.value_or(std::numeric_limits<double>::max()));
    if (target > end)
        return;
    if (chase_.seek != 0) {
        // The chase's own seek is still loading, its clock standing where it
        // went: the timecode is judged against where that seek will be.
        const double expected = chase_.seekTarget + (hostTime() - chase_.seekHostTime);
        if (std::abs(target - expected) <= kChaseJump) {
            if (player->rate() == 0.0F)
                setChaseRate(player, 1.0F);
            return;
        }
        chase_.following = false;  // it jumped again meanwhile
    }
    const double drift = target - player->currentTime();
    const bool jumped = chase_.following ? std::abs(drift) > kChaseJump : std::abs(drift) > kChaseTolerance;
    if (jumped) {
        chaseSeek(player, std::min(target + chase_.seekLag, end));
        setChaseRate(player, 1.0F);
    } else {
        followChaseDrift(player, drift);
    }
    chase_.following = true;
}

void PlaybackEngine::chaseSeek(const Player& player, double aimed)
{
    const quint64 seek = ++chaseSeeks_;
    chase_.seek = seek;
    chase_.seekTarget = aimed;
    chase_.seekHostTime = hostTime();
    chase_.correcting = false;
    QPointer<PlaybackEngine> self(this);
    player->seek(mediaTimeOf(aimed), [self, seek](bool landed) {
        if (!self || self->chase_.seek != seek)
            return;
        self->chase_.seek = 0;
        // A seek another one replaced tells nothing of the file's lag.
        if (landed)
            self->chase_.seekLag = std::clamp(self->hostTime() - self->chase_.seekHostTime, 0.0, kChaseJump);
    });
    // The program time says so at once, as after seekProgram: external
    // control's own chase (a cue with both timecode flags) reads it next
    // and would otherwise seek the same jump a second time.
    if (manager_)
        manager_->timeTracker().setProgramTime(aimed);
}

void PlaybackEngine::followChaseDrift(const Player& player, double drift)
{
    // Within the tolerance the player runs at normal speed; beyond it the
    // rate pulls it back until it is within the settle distance.
    const double distance = std::abs(drift);
    if (distance <= (chase_.correcting ? kChaseSettle : kChaseTolerance)) {
        chase_.correcting = false;
        setChaseRate(player, 1.0F);
        return;
    }
    chase_.correcting = true;
    setChaseRate(player, float(1.0 + std::copysign(kChaseRateOffset, drift)));
}

void PlaybackEngine::setChaseRate(const Player& player, float rate)
{
    // Normal speed whatever the cue's own: timecode runs at one second a second.
    if (std::abs(player->rate() - rate) < 1e-3F)
        return;
    ++transportCommands_;
    player->setRate(rate);
}

void PlaybackEngine::timecodeSignalLost()
{
    const auto& cue = onAirCue();
    const Player& player = slot(activeBuffer_).player;
    if (!cue || !cue->timecodeChaseEnabled || !player)
        return;
    ExternalControl* control = manager_ ? services_.externalControl : nullptr;
    const bool ltcPresent = control && control->isLTCSignalPresent();
    const bool mtcPresent = control && control->isMTCSignalPresent();
    if (!ltcPresent && !mtcPresent && player->rate() > 0.0F) {
        chase_.correcting = false;
        setChaseRate(player, 0.0F);
    }
}

}  // namespace tv::playout
