/*
 * Answers the master pass's questions with plain boolean tables. decideMasterPath and
 * needsNewComposition return at their first matching check. isPartial tests slot opacities against
 * a near-opaque threshold, and compositionFrameSlot picks the slot where a composition frame is
 * kept.
 */
#include "devices/MasterPathDecision.h"

namespace tv::devices {

namespace {

// Opacity at or above which a lone slot covers the frame.
constexpr double kOpaqueThreshold = 0.999;

}  // namespace

MasterPath decideMasterPath(const MasterPathFacts& facts)
{
    // Blackout, fade to black, either overlay band and the pattern overlay force a compose before
    // canvas mode is looked at.
    if (facts.isBlackout || facts.isFTB || facts.overlayFlags || facts.globalPatternOverlay)
        return MasterPath::compose;
    // In canvas mode, fit, partial cover, size, colour and scale are never consulted.
    if (facts.canvasMode) {
        if (facts.hasActiveImage || facts.isTransitionActive)
            return MasterPath::compose;
        return MasterPath::passThrough;
    }
    if (!facts.isFit)
        return MasterPath::compose;
    if (facts.hasActiveImage || facts.isTransitionActive)
        return MasterPath::compose;
    if (facts.bothVisible || facts.partial)
        return MasterPath::compose;
    if (facts.sizeMismatch || facts.colourActive || facts.customScale)
        return MasterPath::compose;
    return MasterPath::passThrough;
}

bool isPartial(bool hasA, bool hasB, double opacityA, double opacityB)
{
    // With two slots, A at 0.5 and B at 0 is partial; A at 0.5 and B at 0.3 is not, since that
    // case is left to bothVisible.
    if (hasA && hasB)
        return (opacityA < kOpaqueThreshold && opacityB == 0.0) || (opacityB < kOpaqueThreshold && opacityA == 0.0);
    if (hasA)
        return opacityA < kOpaqueThreshold;
    if (hasB)
        return opacityB < kOpaqueThreshold;
    return false;
}

bool needsNewComposition(const ComposeReuseFacts& facts)
{
    if (facts.sourceChanged || facts.isCpuBufferDirty || facts.isTransitionActive || facts.bothVisible ||
        facts.textChanged || facts.partial)
        return true;
    if (facts.globalPatternOverlay && (facts.randomInProgress || facts.animateTestPattern))
        return true;
    // Reuse needs a last frame of exactly the current render size.
    return !facts.hasLastFrame || facts.renderSize != facts.lastFrameSize;
}

model::ActiveBuffer compositionFrameSlot(model::ActiveBuffer transitionSrc, model::ActiveBuffer transitionDest,
                                         double opacityA)
{
    using model::ActiveBuffer;
    if (transitionDest == ActiveBuffer::a)
        return ActiveBuffer::a;
    if (transitionSrc == ActiveBuffer::a)
        return ActiveBuffer::b;
    return opacityA > 0.0 ? ActiveBuffer::a : ActiveBuffer::b;
}

}  // namespace tv::devices
