// Timecode chase: the on-air player of a cue with chasing on follows the
// LTC or MTC position the external-control readers publish. Main thread
// (the readers publish there).

#include "playout/PlaybackEngine.h"

#include "media/MediaEnginePlayer.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/ExternalControl.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"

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
    const auto trigger = model::SMPTETimecode::parse(cue->timecodeTrigger, timecode.frameRate);
    if (!trigger)
        return;
    const double target = cue->inPoint + (timecode.totalSeconds() - trigger->totalSeconds());
    if (target < 0.0) {
        if (player->rate() > 0.0F) {
            ++transportCommands_;
            player->setRate(0.0F);
        }
        return;
    }
    const double end = cue->outPoint.value_or(cue->duration.value_or(std::numeric_limits<double>::max()));
    if (target > end)
        return;
    if (std::abs(target - player->currentTime()) > kChaseTolerance) {
        player->seek(mediaTimeOf(target));
        // The program time says so at once, as after seekProgram: external
        // control's own chase (a cue with both timecode flags) reads it next
        // and would otherwise seek the same jump a second time.
        if (manager_)
            manager_->timeTracker().setProgramTime(target);
    }
    // Normal speed whatever the cue's own: timecode runs at one second a second.
    if (player->rate() == 0.0F) {
        ++transportCommands_;
        player->setRate(1.0F);
    }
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
        ++transportCommands_;
        player->setRate(0.0F);
    }
}

}  // namespace tv::playout
