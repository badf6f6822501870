#include "playout/MasterRendererAdapter.h"

#include "devices/CompositionFrameSource.h"
#include "devices/NDIOutputManager.h"
#include "model/PlaybackTimeTracker.h"
#include "model/PlaylistItem.h"
#include "playout/CanvasRouting.h"
#include "playout/ChangeForwarder.h"
#include "playout/CompositionPlayback.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/UiState.h"

#include <utility>

namespace tv::playout {

using model::ActiveBuffer;

MasterRendererAdapter::MasterRendererAdapter(devices::NDIOutputManager& renderer, PlayoutSettings* settings)
    : renderer_(renderer), settings_(settings)
{
}

MasterRendererAdapter::MasterRendererAdapter(std::unique_ptr<devices::NDIOutputManager> renderer)
    : ownedRenderer_(std::move(renderer)), renderer_(*ownedRenderer_), settings_(nullptr)
{
}

MasterRendererAdapter::~MasterRendererAdapter() = default;

void MasterRendererAdapter::attach(PlaylistManager* manager) { manager_ = manager; }

devices::RenderStateSources MasterRendererAdapter::sourcesFrom(const PlaybackEngine& engine, double programTime,
                                                               const QString& transitionType)
{
    devices::RenderStateSources sources;
    const std::optional<model::PlaylistItem>& onAir = engine.currentProgramItem(engine.activeBufferSide());
    if (onAir) {
        devices::RenderStateSources::OnAirCue cue;
        cue.isImage = onAir->mediaType == model::MediaType::image;
        cue.url = onAir->url;
        cue.comment = onAir->comment;
        cue.videoGravity = onAir->videoGravity;
        cue.customScaleX = onAir->customScaleX;
        cue.customScaleY = onAir->customScaleY;
        sources.onAirCue = std::move(cue);
    }
    auto colourOf = [&](ActiveBuffer slot) -> std::optional<devices::RenderStateSources::SlotColour> {
        const std::optional<model::PlaylistItem>& item = engine.currentProgramItem(slot);
        if (!item)
            return std::nullopt;
        return devices::RenderStateSources::SlotColour{item->brightness, item->contrast, item->saturation};
    };
    sources.slotAColour = colourOf(ActiveBuffer::a);
    sources.slotBColour = colourOf(ActiveBuffer::b);
    sources.isBlackout = engine.isBlackout();
    sources.isFTB = engine.isFTB();
    sources.programOpacityA = engine.programOpacity(ActiveBuffer::a);
    sources.programOpacityB = engine.programOpacity(ActiveBuffer::b);
    sources.programTime = programTime;
    sources.transitionType = transitionType;
    return sources;
}

void MasterRendererAdapter::addRoutingAndInterface(devices::RenderStateSources& sources, CanvasRouting* routing,
                                                   UiState* ui)
{
    if (routing != nullptr) {
        const std::vector<model::CanvasDisplayConfig> displays = routing->canvasDisplays();
        if (!displays.empty()) {
            const model::CanvasDisplayConfig& first = displays.front();
            sources.firstCanvasDisplay = devices::RenderStateSources::FirstCanvasKeystone{
                first.keystoneTLX, first.keystoneTLY, first.keystoneTRX, first.keystoneTRY,
                first.keystoneBRX, first.keystoneBRY, first.keystoneBLX, first.keystoneBLY};
        }
        sources.isKeystoneEnabled = routing->isKeystoneEnabled();
        sources.videoWallGravity = routing->videoWallGravity();
        sources.videoWallCustomScaleX = routing->videoWallCustomScaleX();
        sources.videoWallCustomScaleY = routing->videoWallCustomScaleY();
    }
    if (ui != nullptr) {
        sources.showCueTimesOverlay = ui->showCueTimesOverlay();
        sources.showSubtitlesOverlay = ui->showSubtitlesOverlay();
        sources.globalPatternOverlay = ui->globalPatternOverlay();
        sources.selectedTestPattern = ui->selectedTestPattern();
        sources.currentRandomPattern = ui->currentRandomPattern();
        sources.previousRandomPattern = ui->previousRandomPattern();
        sources.randomPatternTransitionStartTime = ui->randomPatternTransitionStartTime();
        sources.animateTestPattern = ui->animateTestPattern();
        sources.monoscopeCustomText = ui->monoscopeCustomText();
    }
}

devices::RenderStateSources MasterRendererAdapter::sourcesFrom(PlaylistManager& hub, PlayoutSettings* settings)
{
    const PlayoutServices& services = hub.services();
    if (settings == nullptr)
        settings = services.settings;
    const QString transitionType =
        settings != nullptr ? settings->transitionType() : devices::RenderStateSources{}.transitionType;
    devices::RenderStateSources sources =
        sourcesFrom(hub.playbackEngine(), hub.timeTracker().programTime(), transitionType);
    addRoutingAndInterface(sources, services.canvasRouting, services.uiState);
    return sources;
}

void MasterRendererAdapter::syncRenderState()
{
    if (manager_ != nullptr)
        renderer_.syncRenderState(sourcesFrom(*manager_, settings_));
}

void MasterRendererAdapter::beginTransition(ActiveBuffer source, ActiveBuffer destination, double durationSeconds,
                                            double fadeInSeconds, const QString& style,
                                            bool destinationNeedsNoFirstFrame)
{
    renderer_.beginTransition(source, destination, durationSeconds, fadeInSeconds, style,
                              destinationNeedsNoFirstFrame);
}

void MasterRendererAdapter::completeTransition() { renderer_.completeTransition(); }

void MasterRendererAdapter::holdPictureForCut(ActiveBuffer destination) { renderer_.holdPictureForCut(destination); }

void MasterRendererAdapter::releaseHeldPicture(ActiveBuffer destination)
{
    renderer_.releaseHeldPicture(destination);
}

bool MasterRendererAdapter::isTransitionActive() { return renderer_.isTransitionActive(); }

void MasterRendererAdapter::submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, ActiveBuffer slot,
                                               double hostTime, std::uint64_t generation)
{
    renderer_.submitProgramFrame(std::move(buffer), slot, hostTime, generation);
}

void MasterRendererAdapter::clearProgramFrame(ActiveBuffer slot, std::uint64_t generation)
{
    renderer_.clearProgramFrame(slot, generation);
}

void MasterRendererAdapter::attachRoutingManager(CanvasRouting& routing)
{
    const QSize size = routing.effectiveCanvasSize();
    if (!size.isEmpty())
        renderer_.setStageCanvasSize(size.width(), size.height());
    // NDI cuts the slice of the output bound to it from the routing snapshot.
    renderer_.attachRouting(routing.routingSnapshotSource());
}

void MasterRendererAdapter::resolutionForPreset(qint64 width, qint64 height)
{
    renderer_.resolutionForPreset(int(width), int(height));
}

void MasterRendererAdapter::setStageCanvasSize(qint64 width, qint64 height)
{
    renderer_.setStageCanvasSize(int(width), int(height));
}

std::weak_ptr<audio::MixerTapReceiver> MasterRendererAdapter::audioTapReceiver() { return renderer_.audioReceiver(); }

void MasterRendererAdapter::setCompositionPlaybackController(CompositionPlayback& playback)
{
    compositionFrames_ = playback.compositionFrames();
    if (compositionFrames_)
        renderer_.setCompositionSource(compositionFrames_);
}

bool MasterRendererAdapter::isEnabled() { return renderer_.isEnabled(); }

void MasterRendererAdapter::setEnabled(bool enabled) { renderer_.setEnabled(enabled); }

void MasterRendererAdapter::shutdown() { renderer_.shutdown(); }

Subscription MasterRendererAdapter::observeChanges(std::function<void()> onChange)
{
    return observeSignals(renderer_, std::move(onChange));
}

}  // namespace tv::playout
