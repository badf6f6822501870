// Program transport: the seeks of the preview and the program, pause and
// resume. They move what is already loaded and never load or switch a
// buffer; pause and resume touch player rates only.

#include "playout/PlaybackEngine.h"

#include "media/MediaEnginePlayer.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/CompositionPlayback.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"

#include <algorithm>

namespace tv::playout {

namespace {

// For these cue types seekPreview moves only the time tracker, with no player seek.
bool previewHasNoPlayer(const model::PlaylistItem& cue)
{
    return cue.mediaType == model::MediaType::image || cue.mediaType == model::MediaType::wait ||
           cue.mediaType == model::MediaType::composition;
}

bool isTimedComposition(const model::PlaylistItem& cue)
{
    return cue.mediaType == model::MediaType::composition && cue.compositionTimeline != nullptr;
}

}  // namespace

// No manager: nothing. A selected still, wait or composition cue: tracker only. Otherwise both the
// preview player and the tracker move, and without a preview player neither does.
void PlaybackEngine::seekPreview(double seconds)
{
    if (!manager_)
        return;
    model::PlaybackTimeTracker& tracker = manager_->timeTracker();
    if (const auto& selected = manager_->selectedItem(); selected && previewHasNoPlayer(*selected)) {
        tracker.setPreviewTime(seconds);
        return;
    }
    if (!previewPlayer_)
        return;
    previewPlayer_->seek(mediaTimeOf(seconds));
    tracker.setPreviewTime(seconds);
}

// A timed composition seeks through composition playback, playing unless frozen; any other cue
// seeks the on-air buffer's player and every single-output player to the same time. The tracker
// takes the new time even when no player exists.
void PlaybackEngine::seekProgram(double seconds)
{
    ++transportCommands_;
    const auto& cue = onAirCue();
    if (cue && isTimedComposition(*cue)) {
        if (manager_ && services_.compositionPlayback)
            services_.compositionPlayback->previewSeek(*cue->compositionTimeline, !isFrozen_, seconds);
    } else {
        if (const Player& player = slot(activeBuffer_).player)
            player->seek(mediaTimeOf(seconds));
        for (const auto& [output, player] : playersByOutput_) {
            if (player)
                player->seek(mediaTimeOf(seconds));
        }
    }
    if (manager_)
        manager_->timeTracker().setProgramTime(seconds);
}

// End is the out point, else a timed composition's duration, else the cue duration, else 0, and
// the target never goes below the in point. Example: out point 60, secondsBeforeEnd 10 seeks to
// 50; duration 5, secondsBeforeEnd 10, in point 2 seeks to max(-5, 2) = 2.
void PlaybackEngine::seekProgramToEnd(double secondsBeforeEnd)
{
    const auto& cue = onAirCue();
    if (!cue)
        return;
    double end = 0.0;
    if (cue->outPoint)
        end = *cue->outPoint;
    else if (isTimedComposition(*cue))
        end = cue->compositionTimeline->duration();
    else
        end = cue->duration.value_or(0.0);
    seekProgram(std::max(end - secondsBeforeEnd, cue->inPoint));
}

void PlaybackEngine::pauseProgram()
{
    ++transportCommands_;
    const auto& cue = onAirCue();
    // Any composition cue, timed or not, pauses all composition playback.
    if (cue && cue->mediaType == model::MediaType::composition && manager_ && services_.compositionPlayback)
        services_.compositionPlayback->pauseAll();
    // The on-air player is set to 0 unconditionally; single-output players only when above 0.
    if (const Player& player = slot(activeBuffer_).player)
        player->setRate(0.0F);
    for (const auto& [output, player] : playersByOutput_) {
        if (player && player->rate() > 0.0F)
            player->setRate(0.0F);
    }
}

// A timed composition resumes by seeking to the tracker's program time with playing set; another
// cue's player gets the cue's speed only while its rate is exactly 0.
void PlaybackEngine::resumeProgram()
{
    ++transportCommands_;
    if (const auto& cue = onAirCue()) {
        if (isTimedComposition(*cue)) {
            if (manager_ && services_.compositionPlayback)
                services_.compositionPlayback->previewSeek(*cue->compositionTimeline, true,
                                                           manager_->timeTracker().programTime());
        } else if (const Player& player = slot(activeBuffer_).player; player && player->rate() == 0.0F) {
            player->setRate(float(cue->playbackSpeed));
        }
    }
    // Whatever the buffers hold: the single-output players were paused with
    // the program, and nothing but a GO would end them otherwise.
    resumeSingleOutputsAtOwnSpeed();
}

// Only players at rate exactly 0 are restarted, each at the playback speed of its own output's
// item; a player with no item entry stays paused.
void PlaybackEngine::resumeSingleOutputsAtOwnSpeed()
{
    for (const auto& [output, player] : playersByOutput_) {
        if (!player || player->rate() != 0.0F)
            continue;
        if (const auto it = activeItemsByOutput_.find(output); it != activeItemsByOutput_.end())
            player->setRate(float(it->second.playbackSpeed));
    }
}

// Every non-null single-output player gets the same rate, regardless of its item's speed.
void PlaybackEngine::setSingleOutputRates(float rate)
{
    for (const auto& [output, player] : playersByOutput_) {
        if (player)
            player->setRate(rate);
    }
}

}  // namespace tv::playout
