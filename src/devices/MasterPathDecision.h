#pragma once
// Which of its outcomes a master render pass takes: the source goes out as
// it is (pass-through) or the compositor mixes a new frame; and, for a
// compose, whether a new composition is needed or the last frame is reused.
// Plain functions of what the pass read; any thread.

#include "devices/RenderResolution.h"
#include "model/ActiveBuffer.h"

namespace tv::devices {

enum class MasterPath { passThrough, compose };

struct MasterPathFacts {
    bool canvasMode = false;  // a composition frame came with the pass, or a timeline is active
    bool isBlackout = false;
    bool isFTB = false;
    bool overlayFlags = false;  // either overlay band switched on, whatever its text
    bool globalPatternOverlay = false;
    bool hasActiveImage = false;
    bool isTransitionActive = false;
    bool isFit = true;           // gravity "fit" in any letter case
    bool bothVisible = false;    // both slots hold frames and one is above 0
    bool partial = false;        // see isPartial
    bool sizeMismatch = false;   // the source differs from the target size
    bool colourActive = false;   // a colour control is not neutral
    bool customScale = false;    // a custom scale is not 1
};

// The first matching row of the decision table decides.
[[nodiscard]] MasterPath decideMasterPath(const MasterPathFacts& facts);

// Whether the single or two program slots leave part of the frame
// uncovered: a lone slot below full opacity, or of two the visible one below
// it while the other is at 0.
[[nodiscard]] bool isPartial(bool hasA, bool hasB, double opacityA, double opacityB);

struct ComposeReuseFacts {
    bool sourceChanged = false;
    bool isCpuBufferDirty = false;
    bool isTransitionActive = false;
    bool bothVisible = false;
    bool textChanged = false;
    bool partial = false;
    bool globalPatternOverlay = false;
    bool randomInProgress = false;  // "Random" less than 1 s after its switch
    bool animateTestPattern = false;
    bool hasLastFrame = false;
    RenderSize renderSize;
    RenderSize lastFrameSize;
};

// True when the compose outcome must make a new frame; false when the last
// master frame can be reused.
[[nodiscard]] bool needsNewComposition(const ComposeReuseFacts& facts);

// The program slot a composition frame is stored in: the destination slot
// of the last transition, except when source and destination are both B,
// where it is A while A is visible, else B.
[[nodiscard]] model::ActiveBuffer compositionFrameSlot(model::ActiveBuffer transitionSrc,
                                                       model::ActiveBuffer transitionDest, double opacityA);

}  // namespace tv::devices
