/*
 * Builds the cue list's view state from the hub. The constructor wires the hub, engine, settings
 * and reachability signals it connects to a single coalesced refresh request, so a burst of
 * changes in one turn yields one refresh() and one `changed`. The program-time signal skips that
 * path and is forwarded directly. refresh() copies the on-air, preview, selection, lock, auto-play
 * and theme values every time, but rebuilds rows and jump tables only when the hub hands back a
 * different shared list; stateOf() then answers per row from those cached ids.
 */
#include "ui/playlist/PlaylistViewModel.h"

#include "app/SettingsManager.h"
#include "media/MediaReachabilityCache.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"


namespace tv::ui {

PlaylistViewModel::PlaylistViewModel(const PanelServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
    playout::PlaylistManager& hub = *services_.hub;
    playout::PlaybackEngine& engine = hub.playbackEngine();
    const auto relay = [this] { scheduleRefresh(); };
    for (auto signal : {&playout::PlaylistManager::itemsChanged, &playout::PlaylistManager::selectedItemChanged,
                        &playout::PlaylistManager::selectedItemIdsChanged,
                        &playout::PlaylistManager::isShowModeLockedChanged})
        connect(&hub, signal, this, relay);
    for (auto signal : {&playout::PlaybackEngine::activeBufferChanged, &playout::PlaybackEngine::currentProgramItemAChanged,
                        &playout::PlaybackEngine::currentProgramItemBChanged, &playout::PlaybackEngine::isAutoPlayChanged})
        connect(&engine, signal, this, relay);
    if (services_.settings) {
        connect(services_.settings, &app::SettingsManager::appThemeChanged, this, relay);
        connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, relay);
    }
    // A cue found missing (or relinked) reads so on its row.
    if (media::MediaReachabilityCache* reachability = hub.services().reachabilityCache)
        connect(reachability, &media::MediaReachabilityCache::reachabilityChanged, this, relay);
    connect(&hub.timeTracker(), &model::PlaybackTimeTracker::programTimeChanged, this,
            &PlaylistViewModel::programTimeChanged);
    // Read once synchronously so the accessors have data before the first coalesced refresh runs;
    // this call emits no `changed`.
    refresh();
}

bool PlaylistViewModel::isMissing(const model::PlaylistItem& cue) const
{
    const media::MediaReachabilityCache* reachability = services_.hub->services().reachabilityCache;
    // Only a cached, known-false answer counts as missing: no cache, an unknown (empty optional)
    // or a reachable cue all read as present.
    return reachability && reachability->cachedReachability(cue.id) == std::optional<bool>(false);
}

PlaylistViewModel::~PlaylistViewModel() = default;

void PlaylistViewModel::scheduleRefresh()
{
    refreshSoon_.request();
}

void PlaylistViewModel::refresh()
{
    playout::PlaylistManager& hub = *services_.hub;
    const playout::PlaybackEngine& engine = hub.playbackEngine();
    const auto idOf = [](const std::optional<model::PlaylistItem>& cue) -> std::optional<QUuid> {
        return cue ? std::optional<QUuid>(cue->id) : std::nullopt;
    };
    std::shared_ptr<const std::vector<model::PlaylistItem>> items = hub.sharedItems();
    // Compared by pointer: the same shared list skips rebuilding rows and jump tables, while any
    // new list from the hub rebuilds them, even with equal contents.
    if (items != items_) {
        items_ = std::move(items);
        rows_ = playlist_rules::displayedItems(*items_);
        // Once per list, not per row.
        jumpColors_ = playlist_rules::JumpColors(*items_);
        jumpIndex_ = playlist_rules::JumpIndex(*items_);
    }
    programA_ = idOf(engine.currentProgramItem(model::ActiveBuffer::a));
    programB_ = idOf(engine.currentProgramItem(model::ActiveBuffer::b));
    // The active id follows the engine's active side only; if that side has no cue the id is empty
    // even when the other side has one on air.
    activeID_ = engine.activeBufferSide() == model::ActiveBuffer::a ? programA_ : programB_;
    previewID_ = idOf(hub.selectedItem());
    selectedIds_ = hub.selectedItemIds();
    locked_ = hub.isShowModeLocked();
    autoPlay_ = engine.isAutoPlay();
    // Without settings the theme and brightness keep their previous values, initially dark mode
    // and 0.
    if (services_.settings) {
        theme_ = services_.settings->appTheme();
        brightness_ = services_.settings->themeBrightness();
    }
}

playlist_rules::RowState PlaylistViewModel::stateOf(const model::PlaylistItem& cue) const
{
    playlist_rules::RowState state;
    // An optional compared with a QUuid is false when empty, so with nothing on air no row reads
    // as on air.
    state.onAir = cue.id == programA_ || cue.id == programB_;
    state.activeProgram = activeID_ && cue.id == *activeID_;
    state.preview = previewID_ && cue.id == *previewID_;
    // The controller's rule: the selected cue or one of the multi-selection.
    state.selected = state.preview || selectedIds_.contains(cue.id);
    return state;
}

double PlaylistViewModel::programTime() const
{
    return services_.hub->timeTracker().programTime();
}

}  // namespace tv::ui
