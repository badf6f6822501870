#pragma once
// What the playout engine needs of the master program renderer: its render
// state resynchronised from playout state, the transition between program
// slots A and B handed over and completed, and the latest frame of each
// slot stored or dropped. The renderer computes the mixing weights itself
// on every frame it renders. The hub also wires it at start-up (routing,
// composition frames, the NDI switch, the audio tap) and shuts it down at
// quit.
//
// Main thread, except submitProgramFrame, which any thread may call (media
// players call it from their display-link threads).
//
// Slot generations: every time the engine empties a slot it raises that
// slot's load generation and passes it to clearProgramFrame; frame
// callbacks pass the generation their load had. The renderer drops, under
// its lock, a frame whose generation is older than the slot's latest, so a
// frame rendered before the slot was emptied never refills it or counts as
// the next cue's first frame.
//
// The start-up members have inert defaults (nothing attached, NDI off, no
// audio tap, no change ever reported) for renderers that only play out.

#include "model/ActiveBuffer.h"
#include "playout/Subscription.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

namespace tv::audio {
class MixerTapReceiver;
}
namespace tv::media {
class PixelBuffer;
}

namespace tv::playout {

class CanvasRouting;
class CompositionPlayback;

class ProgramRenderer {
public:
    virtual ~ProgramRenderer() = default;

    // Copies the playout state the renderer uses (buffer opacities and
    // style only while no transition is active). Writes nothing when
    // nothing changed.
    virtual void syncRenderState() = 0;

    // Opens a transition from `source` to `destination`: the weights ramp
    // over `durationSeconds` (outgoing) and max(duration, fade-in)
    // (incoming). With `destinationNeedsNoFirstFrame` false the ramp waits
    // for the first frame of the destination slot (at most 0.25 s).
    virtual void beginTransition(model::ActiveBuffer source, model::ActiveBuffer destination,
                                 double durationSeconds, double fadeInSeconds, const QString& style,
                                 bool destinationNeedsNoFirstFrame) = 0;
    // Ends the transition at once on the destination slot.
    virtual void completeTransition() = 0;
    // A cut to `destination` is being made: the picture on air stays until
    // the slot's first frame is stored (then the picture changes in one
    // rendered frame), the slot is emptied, releaseHeldPicture names it,
    // both slots go to opacity 0, blackout or fade to black comes, or a
    // timed transition begins. Nothing is held when the slot has its frame
    // already. The engine's state changes at once as before; only the
    // picture waits. Renderers that only play out hold nothing.
    virtual void holdPictureForCut(model::ActiveBuffer destination) { (void)destination; }
    // The slot's load has finished without a picture: what the cut would
    // show is black, and it shows now.
    virtual void releaseHeldPicture(model::ActiveBuffer destination) { (void)destination; }
    [[nodiscard]] virtual bool isTransitionActive() = 0;

    // Any thread. `hostTime` in host-clock seconds.
    virtual void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, model::ActiveBuffer slot,
                                    double hostTime, std::uint64_t generation) = 0;
    // Drops the slot's frame; frames of older generations are refused from now on.
    virtual void clearProgramFrame(model::ActiveBuffer slot, std::uint64_t generation) = 0;

    // ---- start-up and termination (main thread) ----
    // The routing whose effective canvas size the master canvas takes; not
    // owned, must outlive the renderer's use of it (the hub's lifetime).
    virtual void attachRoutingManager(CanvasRouting& routing) { (void)routing; }
    // The routing's effective canvas size (pixels) after it rebuilds or
    // refreshes the layout: the stage size, and NDI applies its resolution
    // preset.
    virtual void resolutionForPreset(qint64 width, qint64 height)
    {
        (void)width;
        (void)height;
    }
    // The routing's effective canvas size whenever it changes (pixels).
    virtual void setStageCanvasSize(qint64 width, qint64 height)
    {
        (void)width;
        (void)height;
    }
    // Where compositor-mode frames come from; not owned, as above.
    virtual void setCompositionPlaybackController(CompositionPlayback& playback) { (void)playback; }
    // The NDI switch. Setting it runs its hook: the value is stored and NDI
    // output starts or stops.
    [[nodiscard]] virtual bool isEnabled() { return false; }
    virtual void setEnabled(bool enabled) { (void)enabled; }
    // Stops the renderer and the NDI send for good.
    virtual void shutdown() {}
    // The receiver of the master audio mix for the NDI send; empty when
    // there is none.
    [[nodiscard]] virtual std::weak_ptr<audio::MixerTapReceiver> audioTapReceiver() { return {}; }
    // Calls `onChange` synchronously after each change of the renderer's
    // published state, until the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange)
    {
        (void)onChange;
        return {};
    }
};

}  // namespace tv::playout
