// The interface state: what survives a restart, what is replaced when
// invalid, the "Random" test card's 5-second cycling (pumped on a manual
// clock), the change reports the hub forwards to the renderer, and the
// render rate it receives as the renderer's host.

#include "app/UIStateController.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// Each make() builds a new controller over the same temporary defaults, error manager, manual
// clock and pick log, so calling make() a second time in one test behaves like a restart that
// reads what the first controller stored.
class InterfaceState : public ::testing::Test {
protected:
    std::unique_ptr<UIStateController> make()
    {
        UIStateController::Options options;
        options.defaults = defaults.get();
        options.errorManager = &errors.manager();
        options.scheduler = &clock;
        // Reports the manual clock in seconds as a double, so transition start times are seconds
        // on the manual clock; for example 20 s plus 5 s reads 25.0.
        options.hostClock = [this] { return std::chrono::duration<double>(clock.now()).count(); };
        // Records the candidate count of each pick and returns the call's ordinal modulo that
        // count, so the first pick is index 0 and the second is index 1, which makes the random
        // cycle deterministic.
        options.pickIndex = [this](qsizetype count) {
            picks.push_back(count);
            return static_cast<qsizetype>(picks.size() - 1) % count;
        };
        return std::make_unique<UIStateController>(options);
    }

    // One temporary store for the whole test, shared by every controller that make() creates in
    // it.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    tv::test::ManualStepScheduler clock;
    // One entry per random pick, holding the number of candidates offered; an empty vector means
    // no cycle step has run.
    std::vector<qsizetype> picks;
};

TEST_F(InterfaceState, StoredSwitchesSurviveARestartButTheGlobalOverlayDoesNot)
{
    {
        // The inner scope destroys this controller before the second one loads the same defaults.
        auto state = make();
        state->setShowFPS(true);
        state->setShowCalibrationGrid(true);
        state->setShowResolutionHUD(true);
        state->setShowCueTimesOverlay(true);
        state->setSelectedTestPattern(u"Monoscope"_s);
        state->setGlobalPatternOverlay(true);
        // The overlay is written to the defaults, yet the reload below expects it off, so the
        // controller must not restore this switch at construction.
        EXPECT_EQ(defaults->boolValue(u"globalPatternOverlay"_s), true);
    }
    auto state = make();
    EXPECT_TRUE(state->showFPS());
    EXPECT_TRUE(state->showCalibrationGrid());
    EXPECT_TRUE(state->showResolutionHUD());
    EXPECT_TRUE(state->showCueTimesOverlay());
    // Never set in this test; it must load as off.
    EXPECT_FALSE(state->showSubtitlesOverlay());
    EXPECT_EQ(state->selectedTestPattern(), u"Monoscope"_s);
    EXPECT_FALSE(state->globalPatternOverlay());
}

TEST_F(InterfaceState, InvalidCardsAndBlankCaptionsAreReplaced)
{
    // Each stored card name paired with the card that a fresh controller loads. Matching is
    // case-sensitive: "colorbars" and "monoscope" fall back to ColorBars, as does an empty string,
    // while "PLUGE" is kept.
    const struct {
        const char* stored;
        const char* loaded;
    } loads[] = {{"colorbars", "ColorBars"}, {"monoscope", "ColorBars"}, {"PLUGE", "PLUGE"}, {"", "ColorBars"}};
    for (const auto& c : loads) {
        (void)defaults->setString(u"selectedTestPattern"_s, QString::fromUtf8(c.stored));
        EXPECT_EQ(make()->selectedTestPattern(), QString::fromUtf8(c.loaded)) << c.stored;
    }
    auto state = make();
    // A caption made only of whitespace is replaced by the default caption, and a caption with
    // text keeps its surrounding spaces. The state and the stored value are both checked after
    // each assignment.
    const struct {
        QString assigned;
        QString kept;
    } captions[] = {
        {u"   "_s, u"MONOSCOPE PM5544"_s},
        {u"\n\t "_s, u"MONOSCOPE PM5544"_s},
        {u"  STUDIO 4  "_s, u"  STUDIO 4  "_s},
    };
    for (const auto& c : captions) {
        state->setMonoscopeCustomText(c.assigned);
        EXPECT_EQ(state->monoscopeCustomText(), c.kept);
        EXPECT_EQ(defaults->stringValue(u"monoscopeCustomText"_s), c.kept);
    }
    // An unknown card assigned at run time is replaced by ColorBars, and the stored value is
    // replaced as well.
    state->setSelectedTestPattern(u"Sepia"_s);
    EXPECT_EQ(state->selectedTestPattern(), u"ColorBars"_s);
    EXPECT_EQ(defaults->stringValue(u"selectedTestPattern"_s), u"ColorBars"_s);
}

TEST_F(InterfaceState, RandomCyclesEveryFiveSecondsOnlyWhileItCoversTheProgram)
{
    auto state = make();
    state->setSelectedTestPattern(u"Random"_s);
    // Random without the global overlay never schedules a step; twenty seconds pass with no pick.
    EXPECT_FALSE(state->isRandomPatternCycling()) << "no overlay, no cycling";
    clock.advance(std::chrono::seconds(20));
    EXPECT_TRUE(picks.empty());

    state->setGlobalPatternOverlay(true);
    EXPECT_TRUE(state->isRandomPatternCycling());
    // The timer starts when the overlay turns on at t = 20 s, so 4999 ms is one millisecond short
    // of the first step, and the next millisecond fires it.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(picks.empty()) << "the first step comes 5 s later";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(picks.size(), 1u);
    // 24 candidates are offered, one for each card except Random.
    EXPECT_EQ(picks.front(), 24) << "every card but Random";
    // The pick returned index 0, so both the previous and the current card read ColorBars.
    EXPECT_EQ(state->previousRandomPattern(), u"ColorBars"_s);
    EXPECT_EQ(state->currentRandomPattern(), u"ColorBars"_s);  // index 0 may repeat the current card
    // The step ran at 20 s + 5 s on the manual clock.
    EXPECT_DOUBLE_EQ(state->randomPatternTransitionStartTime(), 25.0);

    // Assigning Random again keeps the running cycle's phase.
    clock.advance(std::chrono::seconds(2));
    // Reassigning Random at t = 27 s does not restart the timer; the next step still falls at t =
    // 30 s, only 3 s later.
    state->setSelectedTestPattern(u"Random"_s);
    clock.advance(std::chrono::seconds(3));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(state->previousRandomPattern(), u"ColorBars"_s);
    // The second pick returns 1 % 24 = 1, giving EBUBars, and the previous card takes the old
    // current value.
    EXPECT_EQ(state->currentRandomPattern(), u"EBUBars"_s);

    // Another card stops it at once; the current card keeps its value.
    state->setSelectedTestPattern(u"Grid"_s);
    EXPECT_FALSE(state->isRandomPatternCycling());
    // Thirty seconds pass with no further pick, and the last card shown is kept.
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(picks.size(), 2u);
    EXPECT_EQ(state->currentRandomPattern(), u"EBUBars"_s);
}

TEST_F(InterfaceState, EveryAssignmentIsReportedAndTheRenderRateArrivesThroughTheHostHandle)
{
    auto state = make();
    int reports = 0;
    // Keeping the subscription object alive for the whole test keeps the observer registered.
    auto subscription = state->observeChanges([&] { ++reports; });
    state->setShowSubtitlesOverlay(false);
    // Assigning the same value twice still reports twice; with the FPS update that follows, three
    // reports are expected.
    state->setShowSubtitlesOverlay(false);
    // The host handle is only a weak reference, so it lets the renderer detect that the controller
    // has been destroyed.
    std::weak_ptr<devices::ProgramRendererHost> host = state->rendererHostHandle();
    host.lock()->setRenderEngineFPS(59.9);
    EXPECT_EQ(state->renderEngineFPS(), 59.9);
    EXPECT_EQ(reports, 3);
    state.reset();
    EXPECT_TRUE(host.expired()) << "the renderer must not call a destroyed host";
}

TEST_F(InterfaceState, ExternalControlReadsAndEndsTheArmedMappingThroughTheHubsInterface)
{
    auto state = make();
    // The same object seen through the hub's UiState interface; every check below goes through
    // this view.
    playout::UiState& seen = *state;  // what the hub hands external control
    state->setIsVisualMappingMode(true);
    state->setActiveMappingAction(model::MIDIActionType::goCue);
    state->setActiveMappingTargetID(u"12"_s);
    EXPECT_TRUE(seen.isVisualMappingMode());
    EXPECT_EQ(seen.activeMappingAction(), model::MIDIActionType::goCue);
    EXPECT_EQ(seen.activeMappingTargetID(), u"12"_s);

    int reports = 0;
    auto subscription = state->observeChanges([&] { ++reports; });
    // Clears both the action and the target, leaves mapping mode on, and reports exactly once.
    seen.clearActiveMapping();
    EXPECT_EQ(seen.activeMappingAction(), std::nullopt);
    EXPECT_EQ(seen.activeMappingTargetID(), std::nullopt);
    EXPECT_TRUE(seen.isVisualMappingMode()) << "learning one control leaves the overlay up";
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace tv::app
