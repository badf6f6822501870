#pragma once
// The interface state (overlays, test patterns, measured frame rates) as
// the hub holds it: made without a hub, given its weak back reference at
// start-up, its changes forwarded so views and the master renderer follow.
// Main thread only.
//
// Members after observeChanges have inert defaults (overlays off, the
// colour bars, no animation, the standard monoscope caption, measurements
// dropped, no patch-bay window, no mapping mode).

#include "model/MIDIActionType.h"
#include "playout/Subscription.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace tv::playout {

class PlaylistManager;

class UiState {
public:
    virtual ~UiState() = default;

    // The weak back reference; `hub` is not owned.
    virtual void attachHub(PlaylistManager& hub) = 0;
    // Calls `onChange` synchronously after each change of the published
    // state, until the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) = 0;

    // ---- what the master renderer copies ----
    [[nodiscard]] virtual bool showCueTimesOverlay() { return false; }
    [[nodiscard]] virtual bool showSubtitlesOverlay() { return false; }
    // The test pattern covers the program.
    [[nodiscard]] virtual bool globalPatternOverlay() { return false; }
    // Pattern names ("ColorBars", "Monoscope", "Random", ...).
    [[nodiscard]] virtual QString selectedTestPattern() { return QStringLiteral("ColorBars"); }
    [[nodiscard]] virtual QString currentRandomPattern() { return QStringLiteral("ColorBars"); }
    [[nodiscard]] virtual QString previousRandomPattern() { return QStringLiteral("ColorBars"); }
    // When the random pattern last changed (host-clock seconds).
    [[nodiscard]] virtual double randomPatternTransitionStartTime() { return 0.0; }
    [[nodiscard]] virtual bool animateTestPattern() { return false; }
    [[nodiscard]] virtual QString monoscopeCustomText() { return QStringLiteral("MONOSCOPE PM5544"); }

    // ---- what the outputs publish ----
    // Frames per second presented by output 0.
    virtual void setMainOutputFPS(double framesPerSecond) { (void)framesPerSecond; }
    // The refresh rate (Hz) of the screen an output window last moved onto.
    virtual void setDisplayRefreshRateHz(qint64 hertz) { (void)hertz; }
    // The patch-bay window's title shows the canvas size (pixels).
    virtual void updatePatchBayTitle(qint64 width, qint64 height)
    {
        (void)width;
        (void)height;
    }

    // ---- the visual mapping mode ----
    // The mapping overlay is up: mapped MIDI and Art-Net actions do nothing
    // and the next MIDI note or controller is learnt for the armed action.
    [[nodiscard]] virtual bool isVisualMappingMode() { return false; }
    // The action armed for learning and its target text; none: nothing armed.
    [[nodiscard]] virtual std::optional<model::MIDIActionType> activeMappingAction() { return std::nullopt; }
    [[nodiscard]] virtual std::optional<QString> activeMappingTargetID() { return std::nullopt; }
    // Ends the learning of the armed control (both of the above become none).
    virtual void clearActiveMapping() {}
};

}  // namespace tv::playout
