// Cues that play on one output by themselves: their own player, their
// output's snapshot, and their end.

#include "playout/PlaybackEngine.h"

#include "compositor/SingleOutputGeometry.h"
#include "media/MediaEnginePlayer.h"
#include "model/CanvasDisplayConfig.h"
#include "playout/CanvasRouting.h"
#include "playout/IndependentRoutingState.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutTime.h"

#include <utility>

namespace tv::playout {

// Pauses any player already on this output, builds a new one for the cue and registers it as that
// output's player. It stores the output's snapshot and starts playback only after the end
// connection and the frame callback are in place.
void PlaybackEngine::startIndependentOutput(const PlaylistItem& cue, qint64 outputIndex)
{
    // The replaced player is paused, not released here. If it has an end notice queued,
    // handleIndependentOutputEnd drops it because that player is no longer the output's current
    // one.
    if (const auto it = playersByOutput_.find(outputIndex); it != playersByOutput_.end() && it->second)
        it->second->setRate(0.0F);
    Player player = makePlayer();

    player->setEqProcessor(makeEQProcessor(cue, false));
    player->prepare(cue.url, cue.imageSequenceDescriptor, mediaTimeOf(cue.inPoint));
    // The cue's percent volume is scaled by the master volume. For example, volume 80 with master
    // 0.5 gives 0.4, and a muted cue gives 0 whatever its volume.
    player->setVolume(float((cue.isMuted ? 0.0 : cue.volume / 100.0) * masterVolume()));
    player->setMuted(isMuted_);

    // The connection holds only a weak reference, so it does not keep the player alive. If the
    // player is gone by the time the notice arrives, lock() yields null and the handler returns.
    std::weak_ptr<media::MediaEnginePlayer> weakPlayer = player;
    const QMetaObject::Connection ended = connect(
        player.get(), &media::MediaEnginePlayer::didPlayToEndTime, this,
        [this, outputIndex, weakPlayer, cue](media::MediaEnginePlayer*) {
            handleIndependentOutputEnd(outputIndex, weakPlayer.lock(), cue);
        },
        Qt::QueuedConnection);
    // Kept per output, so the Subscription for this output's previous cue is overwritten by this
    // one.
    specificOutputObservers_[outputIndex] = Subscription([ended] { QObject::disconnect(ended); });

    activeItemsByOutput_[outputIndex] = cue;
    playersByOutput_[outputIndex] = player;
    Q_EMIT activeItemsByOutputChanged();
    Q_EMIT playersByOutputChanged();
    // Runs after the maps are updated, so the snapshot describes the cue now active on this
    // output.
    updateIndependentSnapshot(outputIndex, cue);

    // The frame callback holds the routing state weakly. Frames that arrive after that state is
    // gone are dropped.
    std::weak_ptr<IndependentRoutingState> weakState = independentRoutingState_;
    player->setOnFrameRendered(
        [weakState, outputIndex, clock = services_.hostClock](const media::VideoSample& sample) {
            const auto state = weakState.lock();
            if (!state || !sample.buffer)
                return;
            // Uses the host clock from services when one is given, otherwise steady_clock
            // converted to seconds.
            const double now =
                clock ? clock()
                      : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            state->renderFrame(sample.buffer, outputIndex, now);
        });
    player->setRate(1.0F);
}

// Takes the output's display config from canvas routing when the index is inside the display list.
// For example, with two displays, output 2 falls back to the default single-output config. The
// cue's scaling and colour settings are then copied into the snapshot.
void PlaybackEngine::updateIndependentSnapshot(qint64 outputIndex, const PlaylistItem& cue)
{
    std::optional<model::CanvasDisplayConfig> config;
    if (manager_ && services_.canvasRouting) {
        const auto displays = services_.canvasRouting->canvasDisplays();
        if (outputIndex >= 0 && outputIndex < qint64(displays.size()))
            config = displays[size_t(outputIndex)];
    }
    if (!config)
        config = compositor::defaultSingleOutputConfig(outputIndex);
    const compositor::TargetSize size = compositor::singleOutputTargetSize(*config);
    compositor::IndependentOutputSnapshot snapshot;
    snapshot.targetW = size.width;
    snapshot.targetH = size.height;
    snapshot.videoGravity = cue.videoGravity;
    snapshot.customScaleX = cue.customScaleX;
    snapshot.customScaleY = cue.customScaleY;
    snapshot.brightness = cue.brightness;
    snapshot.contrast = cue.contrast;
    snapshot.saturation = cue.saturation;
    independentRoutingState_->store(outputIndex, snapshot);
}

std::optional<compositor::IndependentOutputSnapshot> PlaybackEngine::independentSnapshot(qint64 outputIndex) const
{
    return independentRoutingState_->snapshot(outputIndex);
}

// Handles only looping: a non-looping cue that ends is left as it is. A looping one is sent back
// to the in point of the cue it was started with and resumed at rate 1.
void PlaybackEngine::handleIndependentOutputEnd(qint64 outputIndex, const Player& player, const PlaylistItem& started)
{
    const auto it = activeItemsByOutput_.find(outputIndex);
    if (it == activeItemsByOutput_.end() || !player)
        return;
    // A notice queued before the output took its next cue belongs to the
    // player that cue replaced, which stays paused.
    const auto current = playersByOutput_.find(outputIndex);
    if (current == playersByOutput_.end() || current->second != player)
        return;
    if (!it->second.isLooping)
        return;
    player->seek(mediaTimeOf(started.inPoint));
    player->setRate(1.0F);
}

}  // namespace tv::playout
