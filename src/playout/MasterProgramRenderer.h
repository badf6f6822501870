#pragma once
// MasterProgramRenderer: the playout engine's program renderer on the
// devices' master program renderer (NDIOutputManager). Transitions and
// slot frames go straight through; syncRenderState gathers the render
// sources from the attached hub's playout engine, time tracker and
// settings. Main thread, except submitProgramFrame (any thread).

#include "devices/RenderStateSources.h"
#include "playout/ProgramRenderer.h"

#include <QString>

namespace tv::devices {
class NDIOutputManager;
}

namespace tv::playout {

class PlaybackEngine;
class PlayoutSettings;
class PlaylistManager;

class MasterProgramRenderer final : public ProgramRenderer {
public:
    // Non-owning, must outlive this; null settings: the transition type
    // keeps its default.
    MasterProgramRenderer(devices::NDIOutputManager& renderer, PlayoutSettings* settings);

    // The hub whose state syncRenderState copies; not owned. Before it is
    // attached syncRenderState copies nothing.
    void attach(PlaylistManager* manager);

    // What the renderer copies from the playout engine, the program time and
    // the transition type; routing and interface values keep their defaults.
    [[nodiscard]] static devices::RenderStateSources sourcesFrom(const PlaybackEngine& engine, double programTime,
                                                                 const QString& transitionType);

    void syncRenderState() override;
    void beginTransition(model::ActiveBuffer source, model::ActiveBuffer destination, double durationSeconds,
                         double fadeInSeconds, const QString& style, bool destinationNeedsNoFirstFrame) override;
    void completeTransition() override;
    [[nodiscard]] bool isTransitionActive() override;
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, model::ActiveBuffer slot, double hostTime,
                            std::uint64_t generation) override;
    void clearProgramFrame(model::ActiveBuffer slot, std::uint64_t generation) override;

private:
    devices::NDIOutputManager& renderer_;
    PlayoutSettings* settings_;
    PlaylistManager* manager_ = nullptr;
};

}  // namespace tv::playout
