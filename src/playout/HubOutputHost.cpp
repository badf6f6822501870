/*
 * Gives the output host a view of the hub: a copy of the engine's blackout flag and routed output
 * indices, plus calls passed to the renderer, settings and UI services. Each call does nothing, or
 * returns false or empty, when the hub or the service is missing. follow keeps the copy current
 * from the engine's change signals. renderState reads it under the same mutex that copyFrom swaps
 * under, so a reader never sees a state half built.
 */
#include "playout/HubOutputHost.h"

#include "audio/AudioEngine.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/ProgramRenderer.h"
#include "playout/UiState.h"

#include <utility>

namespace tv::playout {

HubOutputHost::HubOutputHost(PlaylistManager& hub) : hub_(&hub) {}

template <typename T>
T* HubOutputHost::service(T* PlayoutServices::* field) const
{
    // The result is null when the hub is, so every caller checks it before use.
    return hub_ ? hub_->services().*field : nullptr;
}

void HubOutputHost::follow(PlaybackEngine& engine)
{
    // The host is captured weakly, so a signal after the host is gone does nothing. This also
    // needs the host owned by a shared_ptr, or lock never succeeds. Using the engine as the
    // connection context ends both connections with the engine.
    auto refresh = [self = weak_from_this(), engine = &engine] {
        if (const auto host = self.lock())
            host->copyFrom(*engine);
    };
    QObject::connect(&engine, &PlaybackEngine::isBlackoutChanged, &engine, refresh);
    QObject::connect(&engine, &PlaybackEngine::activeItemsByOutputChanged, &engine, refresh);
    // This first copy makes the state right before either signal fires.
    copyFrom(engine);
}

void HubOutputHost::copyFrom(const PlaybackEngine& engine)
{
    output::OutputHostRenderState next;
    next.isBlackout = engine.isBlackout();
    // The map is ordered, so the indices come out ascending.
    for (const auto& entry : engine.activeItemsByOutput())
        next.routedOutputIndices << entry.first;
    // The new state is built outside the lock, so the locked section is only a swap.
    const std::lock_guard guard(lock_);
    std::swap(renderState_, next);
    // The previous copy is released here, after the lock.
}

output::OutputHostRenderState HubOutputHost::renderState() const
{
    const std::lock_guard guard(lock_);
    return renderState_;
}

void HubOutputHost::syncRenderState()
{
    if (ProgramRenderer* renderer = service(&PlayoutServices::renderer))
        renderer->syncRenderState();
}

void HubOutputHost::setNDIOutputEnabled(bool enabled)
{
    if (ProgramRenderer* renderer = service(&PlayoutServices::renderer))
        renderer->setEnabled(enabled);
}

void HubOutputHost::resolutionForPreset(qint64 width, qint64 height)
{
    if (ProgramRenderer* renderer = service(&PlayoutServices::renderer))
        renderer->resolutionForPreset(width, height);
}

void HubOutputHost::setStageCanvasSize(qint64 width, qint64 height)
{
    if (ProgramRenderer* renderer = service(&PlayoutServices::renderer))
        renderer->setStageCanvasSize(width, height);
}

void HubOutputHost::applyToneGeneratorSettings()
{
    if (hub_)
        hub_->audioEngine().applyToneGeneratorSettings();
}

bool HubOutputHost::enable10BitRendering() const
{
    // With no hub or no settings service, this reports false.
    PlayoutSettings* settings = service(&PlayoutServices::settings);
    return settings && settings->enable10BitRendering();
}

bool HubOutputHost::isProjectOutputAlwaysOnTop() const
{
    PlayoutSettings* settings = service(&PlayoutServices::settings);
    return settings && settings->isProjectOutputAlwaysOnTop();
}

void HubOutputHost::updatePatchBayTitle(qint64 width, qint64 height)
{
    if (UiState* ui = service(&PlayoutServices::uiState))
        ui->updatePatchBayTitle(width, height);
}

bool HubOutputHost::isProjectOutputActive() const { return hub_ && hub_->isProjectOutputActive(); }

QString HubOutputHost::projectOutputResolution() const
{
    return hub_ ? hub_->projectOutputResolution() : QString();
}

void HubOutputHost::setMainOutputFPS(double framesPerSecond)
{
    if (UiState* ui = service(&PlayoutServices::uiState))
        ui->setMainOutputFPS(framesPerSecond);
}

void HubOutputHost::setDisplayRefreshRateHz(qint64 hertz)
{
    if (UiState* ui = service(&PlayoutServices::uiState))
        ui->setDisplayRefreshRateHz(hertz);
}

}  // namespace tv::playout
