/*
 * Answers the monitor views by reading the hub, the playback and audio engines, the time tracker
 * and the settings at call time. The constructor connects every signal that can change an answer
 * to scheduleChanged. That only requests the coalesced refresh, so a burst of signals gives one
 * changed emission. For the meter, programAudioLevels checks the tone generator first, then
 * whether the program is live. It then reads the compositor's timeline, a composition cue's
 * timeline or the clip's envelope.
 */
#include "ui/monitors/MonitorsViewModel.h"

#include "app/SettingsManager.h"
#include "audio/AudioEngine.h"
#include "compositor/StageCompositorViewModel.h"
#include "media/MediaEnginePlayer.h"
#include "model/AppTheme.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"

#include <QDateTime>

namespace tv::ui {

namespace {

compositor::StageCompositorViewModel* compositorOf(const PanelServices& services)
{
    // Null when no compositor factory was supplied or when the factory returns none, so callers
    // must check.
    return services.stageCompositor ? services.stageCompositor() : nullptr;
}

}  // namespace

MonitorsViewModel::MonitorsViewModel(const PanelServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
    playout::PlaylistManager& hub = *services_.hub;
    playout::PlaybackEngine& engine = hub.playbackEngine();
    const auto relay = [this] { scheduleChanged(); };
    connect(&hub, &playout::PlaylistManager::objectWillChange, this, relay);
    for (auto signal : {&playout::PlaybackEngine::activeBufferChanged, &playout::PlaybackEngine::currentProgramItemAChanged,
                        &playout::PlaybackEngine::currentProgramItemBChanged, &playout::PlaybackEngine::programPlayerAChanged,
                        &playout::PlaybackEngine::programPlayerBChanged, &playout::PlaybackEngine::isBlackoutChanged,
                        &playout::PlaybackEngine::isFTBChanged, &playout::PlaybackEngine::isFrozenChanged,
                        &playout::PlaybackEngine::isMutedChanged, &playout::PlaybackEngine::isTransitioningChanged,
                        &playout::PlaybackEngine::isAutoPlayChanged})
        connect(&engine, signal, this, relay);
    audio::AudioEngine& audioEngine = hub.audioEngine();
    connect(&audioEngine, &audio::AudioEngine::toneGeneratorActiveChanged, this, relay);
    connect(&audioEngine, &audio::AudioEngine::selectedToneLevelDBChanged, this, relay);
    connect(&audioEngine, &audio::AudioEngine::selectedToneChannelChanged, this, relay);
    connect(&hub.timeTracker(), &model::PlaybackTimeTracker::programTimeChanged, this, relay);
    connect(&hub, &playout::PlaylistManager::selectedItemChanged, this, relay);
    connect(&hub, &playout::PlaylistManager::isCompositorModeChanged, this, relay);
    if (services_.settings) {
        connect(services_.settings, &app::SettingsManager::appThemeChanged, this, relay);
        connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, relay);
        connect(services_.settings, &app::SettingsManager::transitionTypeChanged, this, relay);
        connect(services_.settings, &app::SettingsManager::transitionDurationChanged, this, relay);
    }
}

MonitorsViewModel::~MonitorsViewModel() = default;

void MonitorsViewModel::scheduleChanged()
{
    changedSoon_.request();
}

QColor MonitorsViewModel::panelBorderColor() const
{
    // Dereferences settings without a check, relying on the requirement that settings be present.
    return dividerColor(services_.settings->appTheme(), model::AppThemeBrightness::currentBrightness());
}

QColor MonitorsViewModel::primaryTextColor() const
{
    return ui::primaryTextColor(services_.settings->appTheme(), model::AppThemeBrightness::currentBrightness());
}

std::optional<model::PlaylistItem> MonitorsViewModel::activeProgramItem() const
{
    return services_.hub->activeProgramItem();
}

bool MonitorsViewModel::isProgramAudioLive() const
{
    playout::PlaylistManager& hub = *services_.hub;
    const playout::PlaybackEngine& engine = hub.playbackEngine();
    // The item is kept in a local optional so that activeItem can point into it while the rule
    // below is evaluated.
    const std::optional<model::PlaylistItem> item = activeProgramItem();
    monitor_rules::ProgramAudioState state;
    state.isFrozen = engine.isFrozen();
    state.isMuted = engine.isMuted();
    state.isBlackout = engine.isBlackout();
    state.isFTB = engine.isFTB();
    state.isCompositorMode = hub.isCompositorMode();
    // Scrub playback is read only in compositor mode, and only when a compositor exists; otherwise
    // the flag stays false.
    if (state.isCompositorMode) {
        const compositor::StageCompositorViewModel* compositor = compositorOf(services_);
        state.isScrubPlaying = compositor && compositor->isScrubPlaying();
    }
    state.activeItem = item ? &*item : nullptr;
    // Program playback is queried only for a composition cue; for other cues it stays false and
    // the player's rate decides.
    if (item && item->mediaType == model::MediaType::composition)
        state.isProgramPlaying = hub.isProgramPlaying();
    // The player of the active buffer side; without one, playerRate stays empty, which the rule
    // takes to mean no player.
    if (const auto& player = engine.programMediaPlayer(engine.activeBufferSide()))
        state.playerRate = player->rate();  // rate() takes the player's state lock
    return monitor_rules::isProgramAudioLive(state);
}

double MonitorsViewModel::programVolume() const
{
    // In compositor mode the volume is fixed at 1; with no on-air player it is 0, which scales the
    // clip's levels to silence.
    if (services_.hub->isCompositorMode())
        return 1.0;
    const playout::PlaybackEngine& engine = services_.hub->playbackEngine();
    const auto& player = engine.programMediaPlayer(engine.activeBufferSide());
    return player ? static_cast<double>(player->volume()) : 0.0;
}

monitor_rules::Levels MonitorsViewModel::programAudioLevels(double samplesPerSecond) const
{
    playout::PlaylistManager& hub = *services_.hub;
    audio::AudioEngine& audioEngine = hub.audioEngine();
    // The tone generator takes precedence over everything, even a frozen, muted or blacked-out
    // program, because this returns before the live check.
    if (audioEngine.toneGeneratorActive())
        return monitor_rules::toneLevels(audioEngine.selectedToneLevelDB(), audioEngine.selectedToneChannel(),
                                         QDateTime::currentSecsSinceEpoch());
    if (!isProgramAudioLive())
        return {};
    const monitor_rules::WaveformCache cache = monitor_rules::cacheOf(audio::AudioWaveformLoader::shared());
    if (hub.isCompositorMode()) {
        const compositor::StageCompositorViewModel* compositor = compositorOf(services_);
        if (!compositor)
            return {};
        // In compositor mode the meter follows the compositor's scrub time rather than the hub's
        // program time.
        return monitor_rules::compositionAudioLevels(compositor->timeline(), compositor->scrubTime(), samplesPerSecond,
                                                     cache);
    }
    const std::optional<model::PlaylistItem> item = activeProgramItem();
    if (!item)
        return {};
    const double programTime = hub.timeTracker().programTime();
    // A composition cue without a timeline falls through to the clip envelope path.
    if (item->mediaType == model::MediaType::composition && item->compositionTimeline)
        return monitor_rules::compositionAudioLevels(*item->compositionTimeline, programTime, samplesPerSecond, cache);
    return monitor_rules::clipEnvelopeLevels(*item, programTime, samplesPerSecond, programVolume());
}

// GO can take whenever a playlist item is selected, whatever is on air.
bool MonitorsViewModel::canTake() const { return services_.hub->selectedItem().has_value(); }

}  // namespace tv::ui
