// The three settings blocks of a project document, made from and applied to
// the managers that hold them. Members of ProjectFileManager.

#include "project/ExternalControlTarget.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectSettingsTarget.h"
#include "project/StageSyncTarget.h"

#include <algorithm>

namespace tv::project {

namespace {

// Grid columns and rows a canvas can have.
constexpr qint64 kMinimumGridCells = 1;
// Used as clamp bounds for the grid's columns and rows: for example, 0 becomes 1, and 20 becomes
// 16.
constexpr qint64 kMaximumGridCells = 16;

// Absent text gives nullopt. Otherwise the null Enum pointer is only a type tag that picks the
// fromString overload for that enum; its result is returned as it is.
template <typename Enum>
std::optional<Enum> exactly(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return fromString(QStringView(*text), static_cast<Enum*>(nullptr));
}

}  // namespace

// Gives nullopt without a hub or a settings neighbour, so the gathered project has no settings
// block.
std::optional<model::ProjectSettingsConfig> ProjectFileManager::makeProjectSettingsConfig()
{
    auto* settings = services_.settings;
    if (!services_.hub || !settings)
        return std::nullopt;
    model::ProjectSettingsConfig config;
    // The theme is stored as its string form; applyProjectSettingsConfig reads it back through
    // config.theme().
    config.appTheme = toString(settings->appTheme());
    config.themeBrightness = settings->themeBrightness();
    config.transitionDuration = settings->transitionDuration();
    config.transitionType = settings->transitionType();
    config.isProjectOutputAlwaysOnTop = settings->isProjectOutputAlwaysOnTop();
    config.enable10BitRendering = settings->enable10BitRendering();
    config.gotoPresets = settings->gotoPresets();
    config.defaultFadeInDuration = settings->defaultFadeInDuration();
    config.defaultFadeOutDuration = settings->defaultFadeOutDuration();
    config.defaultIsLooping = settings->defaultIsLooping();
    config.defaultAutoPlayFiresImmediately = settings->defaultAutoPlayFiresImmediately();
    config.defaultVideoGravity = settings->defaultVideoGravity();
    config.autoSaveInterval = settings->autoSaveInterval();
    return config;
}

// Does nothing without a hub or a settings neighbour.
void ProjectFileManager::applyProjectSettingsConfig(const model::ProjectSettingsConfig& config)
{
    auto* settings = services_.settings;
    if (!services_.hub || !settings)
        return;
    // The theme is set only when config.theme() yields a value. Every other field below is
    // assigned unconditionally.
    if (const auto theme = config.theme())
        settings->setAppTheme(*theme);
    settings->setThemeBrightness(config.themeBrightness);
    settings->setTransitionDuration(config.transitionDuration);
    settings->setTransitionType(config.transitionType);
    settings->setIsProjectOutputAlwaysOnTop(config.isProjectOutputAlwaysOnTop);
    settings->setEnable10BitRendering(config.enable10BitRendering);
    settings->setGotoPresets(config.gotoPresets);
    settings->setDefaultFadeInDuration(config.defaultFadeInDuration);
    settings->setDefaultFadeOutDuration(config.defaultFadeOutDuration);
    settings->setDefaultIsLooping(config.defaultIsLooping);
    settings->setDefaultAutoPlayFiresImmediately(config.defaultAutoPlayFiresImmediately);
    settings->setDefaultVideoGravity(config.defaultVideoGravity);
    settings->setAutoSaveInterval(config.autoSaveInterval);
    // The settings manager's own handling re-arms auto-save in the
    // application; doing it here as well keeps the timer right whoever
    // implements the settings.
    scheduleAutoSave();
}

// Either neighbour is enough to build the block. The fields of a missing neighbour keep the
// config's default values.
std::optional<model::ExternalControlConfig> ProjectFileManager::makeExternalControlConfig()
{
    if (!services_.hub || (!services_.externalControl && !services_.stageSync))
        return std::nullopt;
    model::ExternalControlConfig config;
    if (auto* control = services_.externalControl) {
        config.oscServerPort = control->oscServerPort();
        // A server that failed to start is saved as off.
        config.oscServerEnabled = control->isOSCServerRunning();
        config.isTimecodeChaseEnabled = control->isTimecodeChaseEnabled();
        // Like the OSC server, the LTC flag is read from the running state.
        config.ltcEngineEnabled = control->isLTCEngineRunning();
        config.artNetEnabled = control->isArtNetEngineEnabled();
        config.artNetUniverse = control->artNetUniverse();
        config.artNetMappings = control->artNetMappings();
        config.midiEnabled = control->isMIDIEnabled();
    }
    if (auto* sync = services_.stageSync) {
        config.stageSyncRole = toString(sync->role());
        config.stageSyncPeerIPAddress = sync->peerIPAddress();
        config.stageSyncPort = sync->syncPort();
        config.stageSyncAutoTakeoverEnabled = sync->isAutoTakeoverEnabled();
    }
    return config;
}

// Each field is applied only when it is present, so a block that lacks a field leaves that setting
// as it was.
void ProjectFileManager::applyExternalControlConfig(const model::ExternalControlConfig& config)
{
    if (!services_.hub)
        return;
    if (auto* control = services_.externalControl) {
        // The port comes before the switch so that the server starts on it.
        if (config.oscServerPort && *config.oscServerPort != 0)
            control->setOSCServerPort(*config.oscServerPort);
        if (config.oscServerEnabled)
            control->setOSCEnabled(*config.oscServerEnabled);
        if (config.isTimecodeChaseEnabled)
            control->setTimecodeChaseEnabled(*config.isTimecodeChaseEnabled);
        if (config.ltcEngineEnabled)
            control->setLTCEnabled(*config.ltcEngineEnabled);
        if (config.artNetEnabled)
            control->setArtNetEnabled(*config.artNetEnabled);
        if (config.artNetUniverse)
            control->setArtNetUniverse(*config.artNetUniverse);
        if (config.artNetMappings)
            control->setArtNetMappings(*config.artNetMappings);
        if (config.midiEnabled)
            control->setMIDIEnabled(*config.midiEnabled);
    }
    if (auto* sync = services_.stageSync) {
        // An empty address counts as absent and does not replace the current one.
        if (config.stageSyncPeerIPAddress && !config.stageSyncPeerIPAddress->isEmpty())
            sync->setPeerIPAddress(*config.stageSyncPeerIPAddress);
        // A port of 0 counts as absent, as with the OSC port.
        if (config.stageSyncPort && *config.stageSyncPort != 0)
            sync->setSyncPort(*config.stageSyncPort);
        if (config.stageSyncAutoTakeoverEnabled)
            sync->setAutoTakeoverEnabled(*config.stageSyncAutoTakeoverEnabled);
        // Last, so that a change to master or backup starts the link with
        // the address and port of the same block.
        if (const auto role = config.role())
            sync->setRole(*role);
    }
}

std::optional<model::OutputRoutingConfig> ProjectFileManager::makeOutputRoutingConfig()
{
    if (!services_.hub || !services_.routing)
        return std::nullopt;
    // Takes the routing neighbour's current settings as the whole block.
    return services_.routing->currentSettings();
}

// Does nothing without a hub or a routing neighbour.
void ProjectFileManager::applyOutputRoutingConfig(const model::OutputRoutingConfig& config)
{
    auto* routing = services_.routing;
    if (!services_.hub || !routing)
        return;
    // The previous restoring flag is put back at the end, so a caller that already had it set
    // keeps it set after this returns.
    const bool wasRestoring = routing->isRestoringProject();
    routing->setRestoringProject(true);
    // An absent binding unbinds.
    routing->setSyphonBoundOutputIndex(config.syphonBoundOutputIndex);
    routing->setDeckLinkBoundOutputIndex(config.deckLinkBoundOutputIndex);
    routing->setNdiBoundOutputIndex(config.ndiBoundOutputIndex);
    // The tone generator settings are re-applied only when a screen index is present, right after
    // that screen is selected.
    if (config.selectedScreenIndex) {
        routing->setSelectedScreenIndex(*config.selectedScreenIndex);
        routing->applyToneGeneratorSettings();
    }
    // Text that does not name a canvas distribution mode leaves the current mode unchanged; the
    // same holds for the other enum fields below.
    if (const auto mode = exactly<model::CanvasDistributionMode>(config.canvasDistributionMode))
        routing->setCanvasDistributionMode(*mode);
    if (const auto preset = exactly<model::CanvasResolutionPreset>(config.canvasResolutionPreset))
        routing->setCanvasResolutionPreset(*preset);
    if (config.customCanvasWidth)
        routing->setCustomCanvasWidth(*config.customCanvasWidth);
    if (config.customCanvasHeight)
        routing->setCustomCanvasHeight(*config.customCanvasHeight);
    // Grid counts are clamped into the bounds above before they reach routing, so for example a
    // saved 0 columns becomes 1.
    if (config.canvasGridColumns)
        routing->setCanvasGridColumns(std::clamp(*config.canvasGridColumns, kMinimumGridCells, kMaximumGridCells));
    if (config.canvasGridRows)
        routing->setCanvasGridRows(std::clamp(*config.canvasGridRows, kMinimumGridCells, kMaximumGridCells));
    if (config.enableEdgeBlending)
        routing->setEnableEdgeBlending(*config.enableEdgeBlending);
    if (config.isKeystoneEnabled)
        routing->setKeystoneEnabled(*config.isKeystoneEnabled);
    if (const auto warp = exactly<model::WarpMode>(config.warpMode))
        routing->setWarpMode(*warp);
    if (config.showColorMatte)
        routing->setShowColorMatte(*config.showColorMatte);
    if (const auto gravity = exactly<model::VideoWallGravity>(config.videoWallGravity))
        routing->setVideoWallGravity(*gravity);
    if (config.videoWallCustomScaleX)
        routing->setVideoWallCustomScaleX(*config.videoWallCustomScaleX);
    if (config.videoWallCustomScaleY)
        routing->setVideoWallCustomScaleY(*config.videoWallCustomScaleY);
    if (config.edgeBlendLeftWidth)
        routing->setEdgeBlendLeftWidth(*config.edgeBlendLeftWidth);
    if (config.edgeBlendRightWidth)
        routing->setEdgeBlendRightWidth(*config.edgeBlendRightWidth);
    if (config.edgeBlendTopWidth)
        routing->setEdgeBlendTopWidth(*config.edgeBlendTopWidth);
    if (config.edgeBlendBottomWidth)
        routing->setEdgeBlendBottomWidth(*config.edgeBlendBottomWidth);
    if (config.edgeBlendPower)
        routing->setEdgeBlendPower(*config.edgeBlendPower);
    // Restores the flag read before the changes, rather than always clearing it.
    routing->setRestoringProject(wasRestoring);
}

}  // namespace tv::project
