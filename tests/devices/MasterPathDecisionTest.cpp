/*
 * Checks the pure decision functions behind the master frame. They choose between composing and
 * passing a source frame through, decide whether the last composition can be reused, tell when a
 * transition is partial, and pick the frame slot a composition fills. Each test is a table of rows
 * that starts from fixed facts and changes one thing per row. The row's label is streamed on
 * failure, so a broken row names itself. The path table runs each fact in both canvas and playlist
 * modes, because the same fact can lead to different paths in the two.
 */
#include "devices/MasterPathDecision.h"

#include <gtest/gtest.h>

namespace tv::devices {
namespace {

using model::ActiveBuffer;

// The "nothing" rows show that default facts pass through in both modes. The "not fit" rows set
// isFit to false, so the defaults must count as fit. Every other row differs from the defaults in
// one field only.
TEST(MasterPathDecision, DecisionTableInBothModes)
{
    enum Mode { playlist, canvas };
    struct Case {
        const char* name;
        Mode mode;
        // A captureless lambda converts to this plain function pointer, which lets the whole table
        // be a constant array.
        void (*set)(MasterPathFacts&);
        MasterPath expected;
    };
    // Short aliases keep each row of the table on one line.
    constexpr auto compose = MasterPath::compose;
    constexpr auto pass = MasterPath::passThrough;
    const Case cases[] = {
        {"nothing", canvas, [](MasterPathFacts&) {}, pass},
        {"blackout", canvas, [](MasterPathFacts& f) { f.isBlackout = true; }, compose},
        {"ftb", canvas, [](MasterPathFacts& f) { f.isFTB = true; }, compose},
        {"overlay flags", canvas, [](MasterPathFacts& f) { f.overlayFlags = true; }, compose},
        {"pattern", canvas, [](MasterPathFacts& f) { f.globalPatternOverlay = true; }, compose},
        {"image", canvas, [](MasterPathFacts& f) { f.hasActiveImage = true; }, compose},
        {"transition", canvas, [](MasterPathFacts& f) { f.isTransitionActive = true; }, compose},
        // In canvas mode gravity, size, colour and scale do not matter.
        {"not fit", canvas, [](MasterPathFacts& f) { f.isFit = false; }, pass},
        {"size mismatch", canvas, [](MasterPathFacts& f) { f.sizeMismatch = true; }, pass},
        {"colour", canvas, [](MasterPathFacts& f) { f.colourActive = true; }, pass},
        {"scale", canvas, [](MasterPathFacts& f) { f.customScale = true; }, pass},

        {"nothing", playlist, [](MasterPathFacts&) {}, pass},
        {"blackout", playlist, [](MasterPathFacts& f) { f.isBlackout = true; }, compose},
        {"ftb", playlist, [](MasterPathFacts& f) { f.isFTB = true; }, compose},
        {"overlay flags", playlist, [](MasterPathFacts& f) { f.overlayFlags = true; }, compose},
        {"pattern", playlist, [](MasterPathFacts& f) { f.globalPatternOverlay = true; }, compose},
        {"not fit", playlist, [](MasterPathFacts& f) { f.isFit = false; }, compose},
        {"image", playlist, [](MasterPathFacts& f) { f.hasActiveImage = true; }, compose},
        {"transition", playlist, [](MasterPathFacts& f) { f.isTransitionActive = true; }, compose},
        {"both visible", playlist, [](MasterPathFacts& f) { f.bothVisible = true; }, compose},
        {"partial", playlist, [](MasterPathFacts& f) { f.partial = true; }, compose},
        {"size mismatch", playlist, [](MasterPathFacts& f) { f.sizeMismatch = true; }, compose},
        {"colour", playlist, [](MasterPathFacts& f) { f.colourActive = true; }, compose},
        {"scale", playlist, [](MasterPathFacts& f) { f.customScale = true; }, compose},
    };
    for (const Case& c : cases) {
        MasterPathFacts facts;
        // The mode is applied first and the row's single fact after it, so a row describes just
        // one change on top of its mode.
        facts.canvasMode = c.mode == canvas;
        c.set(facts);
        // Names repeat across the two modes, so the mode is printed with the name to tell the
        // halves apart.
        EXPECT_EQ(decideMasterPath(facts), c.expected) << (c.mode == canvas ? "canvas " : "playlist ") << c.name;
    }
}

// Each row gives slot presence and opacity for A and B. No slot present is never partial. With
// only A present, 0.998 is partial and 0.999 is not, which pins a cutoff between them. With both
// present, 0.5 plus 0.5 and 1.0 plus 0.0 are not partial, while 0.5 plus 0.0 and 0.0 plus 0.0 are.
TEST(MasterPathDecision, PartialTable)
{
    struct Case {
        bool hasA, hasB;
        double opacityA, opacityB;
        bool expected;
    };
    const Case cases[] = {
        {false, false, 0.5, 0.5, false}, {true, false, 1.0, 0.0, false}, {true, false, 0.998, 0.0, true},
        {true, false, 0.999, 0.0, false}, {false, true, 0.0, 0.5, true}, {false, true, 0.0, 1.0, false},
        {true, true, 0.5, 0.0, true},     {true, true, 0.0, 0.5, true},  {true, true, 0.5, 0.5, false},
        {true, true, 1.0, 0.0, false},    {true, true, 0.0, 0.0, true},
    };
    // The printed flags and opacities identify the failing row, since the rows carry no names.
    for (const Case& c : cases)
        EXPECT_EQ(isPartial(c.hasA, c.hasB, c.opacityA, c.opacityB), c.expected)
            << c.hasA << c.hasB << " " << c.opacityA << " " << c.opacityB;
}

TEST(MasterPathDecision, ReuseOnlyWhenNothingChanged)
{
    // The baseline has a last frame of the same 1920x1080 size and nothing else set, and it must
    // allow reuse.
    ComposeReuseFacts unchanged;
    unchanged.hasLastFrame = true;
    unchanged.renderSize = {1920, 1080};
    unchanged.lastFrameSize = {1920, 1080};
    EXPECT_FALSE(needsNewComposition(unchanged));

    struct Case {
        const char* name;
        void (*set)(ComposeReuseFacts&);
        bool expected;
    };
    // A pattern overlay forces a new composition only while it is animated or a random run is in
    // progress. The animate flag without the overlay, or a static overlay, still allows reuse.
    const Case cases[] = {
        {"source changed", [](ComposeReuseFacts& f) { f.sourceChanged = true; }, true},
        {"dirty", [](ComposeReuseFacts& f) { f.isCpuBufferDirty = true; }, true},
        {"transition", [](ComposeReuseFacts& f) { f.isTransitionActive = true; }, true},
        {"both visible", [](ComposeReuseFacts& f) { f.bothVisible = true; }, true},
        {"text", [](ComposeReuseFacts& f) { f.textChanged = true; }, true},
        {"partial", [](ComposeReuseFacts& f) { f.partial = true; }, true},
        {"pattern animated", [](ComposeReuseFacts& f) { f.globalPatternOverlay = f.animateTestPattern = true; }, true},
        {"pattern random", [](ComposeReuseFacts& f) { f.globalPatternOverlay = f.randomInProgress = true; }, true},
        {"animate without pattern", [](ComposeReuseFacts& f) { f.animateTestPattern = true; }, false},
        {"static pattern", [](ComposeReuseFacts& f) { f.globalPatternOverlay = true; }, false},
        {"no last frame", [](ComposeReuseFacts& f) { f.hasLastFrame = false; }, true},
        {"size", [](ComposeReuseFacts& f) { f.renderSize = {1280, 720}; }, true},
    };
    for (const Case& c : cases) {
        // Each row copies the baseline, so it differs from a reusable state in exactly one field.
        ComposeReuseFacts facts = unchanged;
        c.set(facts);
        EXPECT_EQ(needsNewComposition(facts), c.expected) << c.name;
    }
}

// With dest a, every row gives a. With dest b, the slot turns to a only in the row where src is
// also b and opacityA is 0.2. The rows with opacityA 0.0, or with src a, stay at b.
TEST(MasterPathDecision, CompositionFrameSlotRule)
{
    struct Case {
        ActiveBuffer src, dest;
        double opacityA;
        ActiveBuffer expected;
    };
    const Case cases[] = {
        {ActiveBuffer::b, ActiveBuffer::a, 0.0, ActiveBuffer::a},
        {ActiveBuffer::a, ActiveBuffer::a, 0.0, ActiveBuffer::a},
        {ActiveBuffer::a, ActiveBuffer::b, 1.0, ActiveBuffer::b},
        {ActiveBuffer::b, ActiveBuffer::b, 0.2, ActiveBuffer::a},
        {ActiveBuffer::b, ActiveBuffer::b, 0.0, ActiveBuffer::b},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compositionFrameSlot(c.src, c.dest, c.opacityA), c.expected);
}

}  // namespace
}  // namespace tv::devices
