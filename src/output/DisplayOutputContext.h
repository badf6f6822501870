#pragma once
// DisplayOutputContext: what a display output reads of the program's state
// on every frame, and where it publishes its measurements. The hub (or the
// routing manager and its host) implements it; a display holds it weakly,
// and without it (the hub gone) shows the whole master canvas and
// publishes nothing.
//
// Threads: the three reads from any thread (the display render queues),
// from copies that are safe off the main thread; the two setters on the
// main thread only.

#include "output/OutputRoutingSnapshot.h"

#include <QtGlobal>

#include <memory>

namespace tv::output {

class DisplayOutputContext {
public:
    virtual ~DisplayOutputContext() = default;

    // The routing snapshot (outputs in index order); never null.
    [[nodiscard]] virtual std::shared_ptr<const OutputRoutingSnapshot> routingSnapshot() const = 0;
    // The engine's blackout flag: every output then shows its region of
    // the master canvas.
    [[nodiscard]] virtual bool isBlackout() const = 0;
    // A cue plays on that output alone (its independent frames replace the
    // output's region of the master canvas).
    [[nodiscard]] virtual bool hasRoutedCue(qint64 outputIndex) const = 0;

    // ---- main thread ----
    // Frames per second presented by output 0.
    virtual void setMainOutputFPS(double framesPerSecond) = 0;
    // The refresh rate (Hz) of the screen a display last moved onto.
    virtual void setDisplayRefreshRateHz(int hertz) = 0;
};

}  // namespace tv::output
