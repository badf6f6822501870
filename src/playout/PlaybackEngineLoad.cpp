// GO and the program load: choosing the cue, its delay, the reachability
// check, and loading the buffer that is not on air.

#include "playout/PlaybackEngine.h"

#include "audio/AudioEngine.h"
#include "diagnostics/ErrorManager.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaReachabilityCache.h"
#include "media/StillImageDecoder.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/PoolSerialQueue.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/CueSelection.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/PlayoutTime.h"
#include "playout/ProgramPlayerControl.h"
#include "playout/ProgramRenderer.h"
#include "playout/ProjectFileService.h"
#include "playout/StageSyncLink.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tv::playout {

namespace {

bool isStatic(model::MediaType type)
{
    return type == model::MediaType::image || type == model::MediaType::wait ||
           type == model::MediaType::composition;
}

// The GO delay: NaN or 0 and below mean none; above the maximum, the maximum.
double takeDelay(double delaySeconds)
{
    if (std::isnan(delaySeconds) || delaySeconds <= 0.0)
        return 0.0;
    return std::min(delaySeconds, PlaybackEngine::kMaximumTakeDelay);
}

model::CompositionTimeline emptyComposition()
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = QStringLiteral("Composition");
    return timeline;
}

}  // namespace

void PlaybackEngine::take()
{
    ++transportCommands_;
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    std::optional<PlaylistItem> cue;
    if (manager.isCompositorMode()) {
        const auto editing =
            services_.compositorEditing ? services_.compositorEditing->editingItemID() : std::nullopt;
        if (!editing)
            return;
        cue = manager.itemWithID(*editing);
    } else {
        cue = manager.selectedItem();
    }
    if (!cue)
        return;

    if (cue->mediaType == model::MediaType::group) {
        const auto position = manager.indexOf(cue->id);
        if (!position)
            return;
        const auto& items = manager.items();
        std::optional<PlaylistItem> target;
        for (size_t i = size_t(*position) + 1; i < items.size(); ++i) {
            if (items[i].mediaType != model::MediaType::group) {
                target = items[i];
                break;
            }
        }
        if (!target)
            return;
        if (services_.cueSelection)
            services_.cueSelection->selectItem(*target);
        cue = std::move(target);
    }

    const double delay = takeDelay(cue->delayDuration);
    if (delay > 0.0) {
        delayTask_ = std::make_unique<QObject>();
        schedule(delayOf(delay), delayTask_.get(), [this, copy = *cue] { fireDelayedTake(copy); });
        return;
    }
    loadProgramCue(*cue);
}

void PlaybackEngine::fireDelayedTake(const PlaylistItem& cue)
{
    const QObject* task = delayTask_.get();
    loadProgramCue(cue);
    if (delayTask_.get() == task)
        delayTask_.reset();
}

void PlaybackEngine::loadProgramCue(const PlaylistItem& cue)
{
    if (!manager_)
        return;
    PlaylistManager& manager = *manager_;
    PlayoutStateMachine& stateMachine = manager.playoutStateMachine();
    const bool interruptsEndAll = stateMachine.isEndingAll();
    stateMachine.cancelEndAll();
    if (!checkMediaReachable(cue))
        return;

    if (services_.compositionPlayback) {
        if (cue.mediaType == model::MediaType::composition)
            services_.compositionPlayback->start(cue.compositionTimeline ? *cue.compositionTimeline
                                                                         : emptyComposition());
        else
            services_.compositionPlayback->stopAll();
    }

    if (cue.targetOutputIndex == -1)
        emptySingleOutputs(false);
    if (cue.targetOutputIndex >= 1) {
        startIndependentOutput(cue, cue.targetOutputIndex);
        return;
    }

    if (interruptsEndAll) {
        // END ALL was fading the on-air buffer; the cue now loaded would
        // otherwise bring it back at full opacity and volume as the
        // transition's outgoing side.
        if (const Player& onAir = slot(activeBuffer_).player)
            onAir->setRate(0.0F);
        stopBuffer(activeBuffer_);
    }

    if (cue.pauseAtBeginning)
        setIsFrozen(true);
    const ActiveBuffer target = other(activeBuffer_);
    if (isStatic(cue.mediaType)) {
        loadStaticProgramCue(target, cue);
    } else {
        // What the preview decoded at the cue's in point is the program
        // player's first frame too: shown at once, while the program
        // player opens the file for itself. It goes to the renderer before
        // the player is made: making and preparing one starts a thread, pool
        // work and an audio node, each a wait for the scheduler on a busy
        // machine, and the picture in hand need not wait for them.
        const std::optional<media::VideoSample> prerolled = prerolledFrame(cue);
        vacateProgramSlot(target);
        if (prerolled && prerolled->buffer && services_.renderer)
            services_.renderer->submitProgramFrame(prerolled->buffer, target, hostTime(), slot(target).generation);
        Player player = makePlayer();
        player->prepare(cue.url, cue.imageSequenceDescriptor, mediaTimeOf(cue.inPoint));
        if (prerolled)
            player->showPrerolledFrame(*prerolled);
        double volume = 0.0;
        if (documentSeconds(cue.fadeInDuration) <= 0.0)
            volume = (cue.isMuted ? 0.0 : cue.volume / 100.0) * masterVolume();
        player->setVolume(float(volume));
        player->setMuted(isMuted_);
        attachProgramPlayer(target, cue, std::move(player));
    }

    stateMachine.advanceAfterTake(cue);
    manager.audioEngine().applyPreviewMute();
    if (services_.stageSync)
        services_.stageSync->broadcastState();
}

struct PlaybackEngine::NotedPreviewPicture {
    QUrl url;
    double inPoint = 0.0;
    media::VideoSample frame;
};

void PlaybackEngine::notePreviewPicture()
{
    notedPreviewPicture_.reset();
    if (!previewPlayer_ || !previewCue_)
        return;
    std::optional<media::VideoSample> frame =
        previewPlayer_->frameStandingAt(previewCue_->url, mediaTimeOf(previewCue_->inPoint));
    if (!frame)
        return;
    auto noted = std::make_shared<const NotedPreviewPicture>(
        NotedPreviewPicture{previewCue_->url, previewCue_->inPoint, std::move(*frame)});
    notedPreviewPicture_ = noted;
    // Released when this turn is over: a frame-sized buffer is not kept
    // for a GO that may never come.
    QMetaObject::invokeMethod(
        this,
        [this, weak = std::weak_ptr<const NotedPreviewPicture>(noted)] {
            if (notedPreviewPicture_ && notedPreviewPicture_ == weak.lock())
                notedPreviewPicture_.reset();
        },
        Qt::QueuedConnection);
}

std::optional<media::VideoSample> PlaybackEngine::prerolledFrame(const PlaylistItem& cue) const
{
    if (cue.imageSequenceDescriptor)
        return std::nullopt;  // a sequence shows its first frame within prepare()
    if (previewPlayer_) {
        if (auto frame = previewPlayer_->frameStandingAt(cue.url, mediaTimeOf(cue.inPoint)))
            return frame;
    }
    if (notedPreviewPicture_ && notedPreviewPicture_->url == cue.url && notedPreviewPicture_->inPoint == cue.inPoint)
        return notedPreviewPicture_->frame;
    return std::nullopt;
}

bool PlaybackEngine::checkMediaReachable(const PlaylistItem& cue)
{
    if (cue.mediaType == model::MediaType::wait || cue.mediaType == model::MediaType::group ||
        cue.mediaType == model::MediaType::composition)
        return true;
    if (!manager_ || !services_.reachabilityCache)
        return true;
    const auto cached = services_.reachabilityCache->cachedReachability(cue.id);
    if (!cached || *cached)
        return true;

    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    QPointer<PlaylistManager> weakManager = manager_;
    errors.log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound,
               QString::fromLatin1(media::MediaReachabilityCache::kMissingMediaTitle),
               QStringLiteral("Cannot play '%1': its media file can't be found or accessed. Checking again now.")
                   .arg(cue.name),
               QString::fromLatin1(media::MediaReachabilityCache::kLocateShowFolderActionTitle), [weakManager] {
                   if (weakManager && weakManager->services().projectFiles)
                       weakManager->services().projectFiles->batchRelinkFromShowFolder();
               });
    services_.reachabilityCache->checkCandidates({media::MediaReachabilityCache::Candidate{cue.id, cue.url, {}}},
                                                 false);
    return false;
}

void PlaybackEngine::loadStaticProgramCue(ActiveBuffer target, const PlaylistItem& cue)
{
    cancelImageProgramTimer(target);
    if (const Player& player = slot(target).player)
        player->setRate(0.0F);
    stopBuffer(target);
    setCurrentProgramItem(target, cue);
    if (manager_)
        manager_->timeTracker().setProgramTime(documentSeconds(cue.inPoint));

    double length = 0.0;
    switch (cue.mediaType) {
    case model::MediaType::composition:
        length = cue.compositionTimeline ? cue.compositionTimeline->duration()
                                         : cue.duration.value_or(kDefaultCompositionDuration);
        break;
    case model::MediaType::wait:
        length = cue.duration.value_or(kDefaultWaitDuration);
        break;
    default:
        length = cue.duration.value_or(kDefaultImageDuration);
        break;
    }
    setProgramDuration(length);

    // A large still takes longer to decode than a frame lasts: the take
    // goes on at once and the picture follows; a cut holds the picture on
    // air until it comes, a timed transition waits for it as for a clip's.
    if (cue.mediaType == model::MediaType::image && services_.renderer && cue.url.isLocalFile())
        decodeStillFor(target, cue.url.toLocalFile());

    startImageProgramTimer(target, cue);
    performTransition(target, other(target), cue, {});
}

void PlaybackEngine::decodeStillFor(ActiveBuffer target, const QString& path)
{
    BufferSlot& s = slot(target);
    s.awaitsStill = true;
    QPointer<PlaybackEngine> self(this);
    // `self` is read on the main thread only.
    auto work = [self, target, generation = s.generation, path] {
        auto decoded = media::StillImageDecoder::decodeFile(path, {});
        std::shared_ptr<media::PixelBuffer> picture = decoded ? std::move(*decoded) : nullptr;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, target, generation, picture = std::move(picture)]() mutable {
                if (self)
                    self->stillDecoded(target, generation, std::move(picture));
            },
            Qt::QueuedConnection);
    };
    if (services_.runStillDecode)
        services_.runStillDecode(std::move(work));
    else
        platform::PoolSerialQueue::fileWorkPool().start(std::move(work));
}

void PlaybackEngine::stillDecoded(ActiveBuffer target, std::uint64_t generation,
                                  std::shared_ptr<media::PixelBuffer> picture)
{
    BufferSlot& s = slot(target);
    // A later GO into this slot, or a stop, emptied it: the picture is not
    // the slot's any more.
    if (s.generation != generation || !s.awaitsStill)
        return;
    s.awaitsStill = false;
    if (!services_.renderer)
        return;
    if (picture)
        services_.renderer->submitProgramFrame(std::move(picture), target, hostTime(), generation);
    else
        services_.renderer->releaseHeldPicture(target);  // unreadable: what the cut shows is black
}

void PlaybackEngine::vacateProgramSlot(ActiveBuffer target)
{
    if (const Player& current = slot(target).player)
        current->setRate(0.0F);
    stopBuffer(target);
}

void PlaybackEngine::attachProgramPlayer(ActiveBuffer target, const PlaylistItem& cue, Player player)
{
    const auto processor = makeEQProcessor(cue, true);
    player->setEqProcessor(processor);

    setCurrentProgramItem(target, cue);
    setProgramPlayer(target, player);
    if (manager_) {
        if (target == ActiveBuffer::a)
            manager_->setProgramAEQProcessor(processor);
        else
            manager_->setProgramBEQProcessor(processor);
    }
    observeProgram(player, cue, target);

    if (ProgramRenderer* renderer = services_.renderer) {
        // Holds only the renderer: frames of this load carry its generation,
        // so the renderer refuses them once the slot has been emptied.
        player->setOnFrameRendered([renderer, target, generation = slot(target).generation,
                                    clock = services_.hostClock](const media::VideoSample& sample) {
            if (!sample.buffer)
                return;
            const double now =
                clock ? clock()
                      : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            renderer->submitProgramFrame(sample.buffer, target, now, generation);
        });
        // A picture the player has already (a prerolled frame, an image
        // sequence's first frame) goes to the slot before the switch.
        if (const std::optional<media::VideoSample> picture = player->currentVideoFrame(); picture && picture->buffer)
            renderer->submitProgramFrame(picture->buffer, target, hostTime(), slot(target).generation);
        // A load that ends without a picture ends a cut's wait for one.
        QPointer<PlaybackEngine> self(this);
        connect(player.get(), &media::MediaEnginePlayer::didFinishLoading, this,
                [self, target, generation = slot(target).generation](media::MediaEnginePlayer*, bool hasPicture) {
                    if (!hasPicture && self && self->slot(target).generation == generation && self->services_.renderer)
                        self->services_.renderer->releaseHeldPicture(target);
                });
    }

    if (!isFrozen_)
        player->setRate(float(cue.playbackSpeed));

    const ActiveBuffer from = other(target);
    QPointer<PlaylistManager> weakManager = manager_;
    const double fadeIn = documentSeconds(cue.fadeInDuration);
    auto crossfade = [weakManager, from, target, fadeIn, length = transitionLength()] {
        if (!weakManager)
            return;
        weakManager->audioEngine().crossfadeProgramVolumes(from == ActiveBuffer::b, target == ActiveBuffer::b,
                                                           std::max(length, fadeIn));
    };
    performTransition(target, from, cue, std::move(crossfade));
}

}  // namespace tv::playout
