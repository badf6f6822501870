#pragma once
// HubOutputHost: the hub as the output side sees it. The hub owns it and
// hands it out weakly (the routing manager, the output windows' display
// context), so it expires with the hub. Each call goes to the manager the
// hub holds for it: the master renderer (render sync, NDI switch, stage
// size), the audio engine (tone generator), the settings (bit depth, window
// level), the interface state (patch-bay title, measured frame rates) and
// the hub itself (program output on/off and resolution).
//
// Main thread, except renderState(): any thread may call it. It copies, under
// a lock held only for the copy, the blackout flag and the outputs showing a
// cue of their own, which follow the playout engine's changes on the main
// thread.

#include "output/OutputHost.h"

#include <QPointer>

#include <memory>
#include <mutex>

namespace tv::playout {

class PlaybackEngine;
class PlaylistManager;
struct PlayoutServices;

class HubOutputHost final : public output::OutputHost, public std::enable_shared_from_this<HubOutputHost> {
public:
    // `hub` is not owned; it owns this.
    explicit HubOutputHost(PlaylistManager& hub);

    // Starts copying the engine's blackout and single-output cues (once the
    // hub has made its engine); copies them now.
    void follow(PlaybackEngine& engine);

    void syncRenderState() override;
    void setNDIOutputEnabled(bool enabled) override;
    void resolutionForPreset(qint64 width, qint64 height) override;
    void setStageCanvasSize(qint64 width, qint64 height) override;
    void applyToneGeneratorSettings() override;
    [[nodiscard]] bool enable10BitRendering() const override;
    [[nodiscard]] bool isProjectOutputAlwaysOnTop() const override;
    void updatePatchBayTitle(qint64 width, qint64 height) override;
    [[nodiscard]] bool isProjectOutputActive() const override;
    [[nodiscard]] QString projectOutputResolution() const override;
    void setMainOutputFPS(double framesPerSecond) override;
    void setDisplayRefreshRateHz(qint64 hertz) override;
    [[nodiscard]] output::OutputHostRenderState renderState() const override;

private:
    void copyFrom(const PlaybackEngine& engine);
    // The hub's manager in `field` of its services; null once the hub has gone.
    template <typename T>
    [[nodiscard]] T* service(T* PlayoutServices::* field) const;

    QPointer<PlaylistManager> hub_;  // main thread only
    mutable std::mutex lock_;        // held only to copy renderState_
    output::OutputHostRenderState renderState_;
};

}  // namespace tv::playout
