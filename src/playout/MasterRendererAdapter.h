#pragma once
// MasterRendererAdapter: the playout engine's program renderer on the
// devices' master program renderer (NDIOutputManager). Transitions, slot
// frames, the NDI switch and shutdown go straight through; syncRenderState
// gathers the render sources from the attached hub's playout engine, time
// tracker, settings, canvas routing and interface state; the routing's
// canvas size becomes the stage size
// and composition playback's frames the compositor-mode source. Main
// thread, except submitProgramFrame (any thread).

#include "devices/RenderStateSources.h"
#include "playout/ProgramRenderer.h"

#include <QString>

#include <memory>

namespace tv::devices {
class CompositionFrameSource;
class NDIOutputManager;
}  // namespace tv::devices

namespace tv::playout {

class PlaybackEngine;
class PlayoutSettings;
class PlaylistManager;
class UiState;

class MasterRendererAdapter final : public ProgramRenderer {
public:
    // Non-owning, must outlive this; null settings: the transition type
    // keeps its default.
    MasterRendererAdapter(devices::NDIOutputManager& renderer, PlayoutSettings* settings);
    // Owns the renderer; the settings are the attached hub's.
    explicit MasterRendererAdapter(std::unique_ptr<devices::NDIOutputManager> renderer);
    ~MasterRendererAdapter() override;

    // The hub whose state syncRenderState copies; not owned. Before it is
    // attached syncRenderState copies nothing.
    void attach(PlaylistManager* manager);

    // What the renderer copies from the playout engine, the program time and
    // the transition type; routing and interface values keep their defaults.
    [[nodiscard]] static devices::RenderStateSources sourcesFrom(const PlaybackEngine& engine, double programTime,
                                                                 const QString& transitionType);
    // Adds the routing's values (the first output's keystone corners, the
    // keystone switch, the wall's gravity and scale) and the interface
    // state's (overlays, test patterns, monoscope caption); a null source
    // leaves its values at their defaults.
    static void addRoutingAndInterface(devices::RenderStateSources& sources, CanvasRouting* routing, UiState* ui);
    // Everything syncRenderState copies from `hub`: its engine, time
    // tracker, routing and interface state, and the transition type of
    // `settings` (null: the hub's).
    [[nodiscard]] static devices::RenderStateSources sourcesFrom(PlaylistManager& hub, PlayoutSettings* settings);

    void syncRenderState() override;
    void beginTransition(model::ActiveBuffer source, model::ActiveBuffer destination, double durationSeconds,
                         double fadeInSeconds, const QString& style, bool destinationNeedsNoFirstFrame) override;
    void completeTransition() override;
    void holdPictureForCut(model::ActiveBuffer destination) override;
    void releaseHeldPicture(model::ActiveBuffer destination) override;
    [[nodiscard]] bool isTransitionActive() override;
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, model::ActiveBuffer slot, double hostTime,
                            std::uint64_t generation) override;
    void clearProgramFrame(model::ActiveBuffer slot, std::uint64_t generation) override;

    void attachRoutingManager(CanvasRouting& routing) override;
    void resolutionForPreset(qint64 width, qint64 height) override;
    void setStageCanvasSize(qint64 width, qint64 height) override;
    [[nodiscard]] std::weak_ptr<audio::MixerTapReceiver> audioTapReceiver() override;
    void setCompositionPlaybackController(CompositionPlayback& playback) override;
    [[nodiscard]] bool isEnabled() override;
    void setEnabled(bool enabled) override;
    void shutdown() override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override;

    [[nodiscard]] devices::NDIOutputManager& renderer() { return renderer_; }

private:
    std::unique_ptr<devices::NDIOutputManager> ownedRenderer_;  // set when this owns it
    devices::NDIOutputManager& renderer_;
    PlayoutSettings* settings_;
    PlaylistManager* manager_ = nullptr;
    // Held here: the renderer keeps it weakly.
    std::shared_ptr<devices::CompositionFrameSource> compositionFrames_;
};

}  // namespace tv::playout
