/*
 * Keeps the hub's cue list as copy-on-write shared data, its published properties, the persisted
 * Show Mode lock and the show-wide answers built on the playback engine. Every setter emits
 * objectWillChange before its ...Changed signal. Both list stores, setItems and editItems, end in
 * finishItemsStore, which publishes the change and schedules the recovery snapshot and
 * reachability check. The engine's flags and program players are forwarded without state of their
 * own, and isShowActive builds on isProgramPlaying, which reads the engine's on-air buffer.
 */
#include "playout/PlaylistManager.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioEngine.h"
#include "diagnostics/AppLogger.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaReachabilityCache.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/UserDefaults.h"
#include "model/SessionRecoveryData.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/UndoManager.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/ProjectFileService.h"

#include <atomic>
#include <utility>

namespace tv::playout {

namespace {

// Such a cue counts as running in isProgramPlaying without any player rate.
bool runsWithoutPlayer(model::MediaType type)
{
    return type == model::MediaType::image || type == model::MediaType::wait ||
           type == model::MediaType::composition;
}

}  // namespace

// When another holder shares the list, a new vector replaces it and the holder keeps the old one;
// otherwise the contents are moved into the existing vector. Always stored as a show change.
void PlaylistManager::setItems(std::vector<model::PlaylistItem> items)
{
    Q_EMIT objectWillChange();
    // A list still shared is left to its holders.
    if (items_.use_count() > 1) {
        items_ = std::make_shared<std::vector<model::PlaylistItem>>(std::move(items));
    } else {
        // The last other holder's reads come before this change of the list.
        std::atomic_thread_fence(std::memory_order_acquire);
        *items_ = std::move(items);
    }
    finishItemsStore(ItemsChange::show);
}

// Example: one sharedItems() holder makes the count 2, so the list is copied and `edit` changes
// the copy while the holder still reads the old list.
void PlaylistManager::editItems(const std::function<void(std::vector<model::PlaylistItem>&)>& edit,
                                ItemsChange change)
{
    Q_EMIT objectWillChange();
    // Only this thread hands out shares, so a count of one cannot grow
    // meanwhile; a stale higher count (a holder letting go on another
    // thread) costs one needless copy, never a change under a reader.
    if (items_.use_count() > 1)
        items_ = std::make_shared<std::vector<model::PlaylistItem>>(*items_);
    else
        std::atomic_thread_fence(std::memory_order_acquire);  // as in setItems
    edit(*items_);
    finishItemsStore(change);
}

void PlaylistManager::finishItemsStore(ItemsChange change)
{
    Q_EMIT itemsChanged();
    // setIsDirty is called only on the clean-to-dirty step; an unchanged store never clears the
    // flag.
    if (change == ItemsChange::show && !isDirty_)
        setIsDirty(true);
    // Each store schedules the snapshot anew; both services are optional.
    if (services_.projectFiles)
        services_.projectFiles->scheduleRecoverySnapshot(kRecoverySnapshotDelay);
    if (services_.reachabilityCache)
        services_.reachabilityCache->scheduleIncrementalCheck();
}

PlaybackController& PlaylistManager::playbackController()
{
    if (!playbackController_)
        playbackController_ = std::make_unique<PlaybackController>(this);
    return *playbackController_;
}

void PlaylistManager::setSelectedItem(std::optional<model::PlaylistItem> item)
{
    Q_EMIT objectWillChange();
    selectedItem_ = std::move(item);
    Q_EMIT selectedItemChanged();
}

void PlaylistManager::setSelectedItemIds(QSet<QUuid> ids)
{
    Q_EMIT objectWillChange();
    selectedItemIds_ = std::move(ids);
    Q_EMIT selectedItemIdsChanged();
}

void PlaylistManager::setIsCompositorMode(bool on)
{
    Q_EMIT objectWillChange();
    isCompositorMode_ = on;
    Q_EMIT isCompositorModeChanged();
}

void PlaylistManager::setIsShowModeLocked(bool locked)
{
    Q_EMIT objectWillChange();
    isShowModeLocked_ = locked;
    Q_EMIT isShowModeLockedChanged();
    // Stored after the signals, so listeners see the change even when storing fails.
    persistShowModeLock();
}

void PlaylistManager::persistShowModeLock()
{
    if (isTestHarness_)
        return;
    // A failed store is reported as a warning; the lock in memory stays as set.
    const auto stored = defaults().setBool(QString::fromLatin1(kShowModeLockedKey), isShowModeLocked_);
    if (!stored)
        reportWarning(stored.error());
}

void PlaylistManager::toggleShowModeLock()
{
    setIsShowModeLocked(!isShowModeLocked_);
    // Logged after the setter, so the message names the new state.
    qCInfo(diagnostics::AppLogger::playback()).noquote()
        << QString::fromLatin1(isShowModeLocked_ ? kShowModeLockedLog : kShowModeUnlockedLog);
}

void PlaylistManager::setPreviewEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor)
{
    // These three store only, emitting no signals, unlike the other setters.
    preview_ = std::move(processor);
}

void PlaylistManager::setProgramAEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor)
{
    programA_ = std::move(processor);
}

void PlaylistManager::setProgramBEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor)
{
    programB_ = std::move(processor);
}

std::shared_ptr<media::MediaEnginePlayer> PlaylistManager::programPlayer(model::ActiveBuffer buffer) const
{
    return playbackEngine_->programMediaPlayer(buffer);
}

void PlaylistManager::setProgramPlayer(model::ActiveBuffer buffer, std::shared_ptr<media::MediaEnginePlayer> player)
{
    playbackEngine_->setProgramPlayer(buffer, std::move(player));
}

bool PlaylistManager::isPreviewPlaying() const { return playbackEngine_->isPreviewPlaying(); }
void PlaylistManager::setIsPreviewPlaying(bool playing) { playbackEngine_->setIsPreviewPlaying(playing); }
bool PlaylistManager::isBlackout() const { return playbackEngine_->isBlackout(); }
void PlaylistManager::setIsBlackout(bool on) { playbackEngine_->setIsBlackout(on); }
bool PlaylistManager::isFTB() const { return playbackEngine_->isFTB(); }
void PlaylistManager::setIsFTB(bool on) { playbackEngine_->setIsFTB(on); }
bool PlaylistManager::isFrozen() const { return playbackEngine_->isFrozen(); }
void PlaylistManager::setIsFrozen(bool on) { playbackEngine_->setIsFrozen(on); }
bool PlaylistManager::isAutoPlay() const { return playbackEngine_->isAutoPlay(); }
void PlaylistManager::setIsAutoPlay(bool on) { playbackEngine_->setIsAutoPlay(on); }
bool PlaylistManager::isMuted() const { return playbackEngine_->isMuted(); }
void PlaylistManager::setIsMuted(bool on) { playbackEngine_->setIsMuted(on); }

std::optional<model::PlaylistItem> PlaylistManager::activeProgramItem() const
{
    const PlaybackEngine& engine = *playbackEngine_;
    // Empty when the on-air buffer holds no cue.
    return engine.currentProgramItem(engine.activeBufferSide());
}

bool PlaylistManager::isProgramPlaying() const
{
    const PlaybackEngine& engine = *playbackEngine_;
    // Frozen, blackout and fade-to-black each override whatever runs underneath.
    if (engine.isFrozen() || engine.isBlackout() || engine.isFTB())
        return false;
    const model::ActiveBuffer onAir = engine.activeBufferSide();
    const auto& cue = engine.currentProgramItem(onAir);
    if (!cue)
        return false;
    if (runsWithoutPlayer(cue->mediaType))
        return true;
    // A player cue runs only with a rate above 0; a paused or missing player answers false.
    const auto& player = engine.programMediaPlayer(onAir);
    return player && player->rate() > 0.0F;
}

bool PlaylistManager::isShowActive() const
{
    const PlaybackEngine& engine = *playbackEngine_;
    // The checks are cheapest first; a cue in either buffer counts, on air or not.
    if (isShowModeLocked_ || isProgramPlaying())
        return true;
    if (engine.currentProgramItem(model::ActiveBuffer::a) || engine.currentProgramItem(model::ActiveBuffer::b))
        return true;
    if (engine.isFrozen() || engine.isBlackout() || engine.isFTB())
        return true;
    return services_.compositorEditing && services_.compositorEditing->isScrubPlaying();
}

void PlaylistManager::leaveCompositorMode()
{
    // The scrub is stopped before compositor mode is left.
    if (services_.compositorEditing)
        services_.compositorEditing->stopScrubPlayback();
    setIsCompositorMode(false);
    const auto onAir = activeProgramItem();
    // Composition playback is left running when the on-air cue is a composition, since the program
    // plays through it.
    if (onAir && onAir->mediaType == model::MediaType::composition)
        return;
    if (services_.compositionPlayback)
        services_.compositionPlayback->stopAll();
}

void PlaylistManager::startPreviewPlayback() { playoutStateMachine_->playPreview(); }

void PlaylistManager::selectNextItem() { playbackController().selectNextItem(); }

void PlaylistManager::selectPreviousItem() { playbackController().selectPreviousItem(); }

// Linear scan returning a copy of the first match.
std::optional<model::PlaylistItem> PlaylistManager::itemWithID(const QUuid& id) const
{
    for (const model::PlaylistItem& item : *items_) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

// The position of the first match, converted to qsizetype.
std::optional<qsizetype> PlaylistManager::indexOf(const QUuid& id) const
{
    for (size_t i = 0; i < items_->size(); ++i) {
        if ((*items_)[i].id == id)
            return qsizetype(i);
    }
    return std::nullopt;
}

}  // namespace tv::playout
