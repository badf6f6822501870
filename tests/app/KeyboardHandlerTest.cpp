// The keyboard handler: the filter's rules as a matrix, the shortcut
// editor's recording and notices, matching with the keypad Enter fallback,
// the stored customisations, the dispatch of table B on the real hub, and
// key presses through Qt's own delivery (text fields, sheets, modal
// dialogs, a menu shortcut on the same key).

#include "app/CuePointEdits.h"
#include "app/KeyPressFilter.h"
#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "app/StageCompositorAssembly.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackController.h"
#include "playout/PlayoutFixture.h"
#include "support/IsolatedErrorManager.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using A = KeyboardAction;
using S = KeyboardShortcut;
using V = KeyPressVerdict;

// ---- the filter matrix ----

TEST(KeyPressFilter, DecidesEveryCombination)
{
    // The baseline is a bound GO press in the main window with a hub. Each row changes a few
    // fields of a copy, so each verdict can be traced to those fields.
    KeyPressSituation plain;
    plain.action = A::takeGo;
    plain.hasHub = true;
    // A plain function pointer: GCC 12 crashes on this table of generic lambdas.
    auto with = [&](void (*change)(KeyPressSituation&)) {
        // The row's change is applied to a copy of the baseline, so no row affects another.
        KeyPressSituation s = plain;
        change(s);
        return s;
    };
    // A decision pairs a verdict with a flag. The flag is set only where recording is on and the
    // press comes from outside the preferences window and outside a popup, whether the verdict is
    // perform or letThrough. A popup lets the press through even while recording. A held GO or cue
    // edit is swallowed while the selection moves repeat. Compositor actions perform only in
    // compositor mode with a hub.
    const struct {
        const char* what;
        KeyPressSituation situation;
        KeyPressDecision decision;
    } cases[] = {
        {"a bound key in the main window", plain, {V::perform, false}},
        {"an unbound key", with([](auto& s) { s.action.reset(); }), {V::letThrough, false}},
        {"under a modal dialog", with([](auto& s) { s.hasModalWindow = true; }), {V::letThrough, false}},
        {"in a sheet", with([](auto& s) { s.inSheet = true; }), {V::letThrough, false}},
        {"in the preferences window", with([](auto& s) { s.inExcludedWindow = true; }), {V::letThrough, false}},
        {"a text field has focus", with([](auto& s) { s.textInputFocused = true; }), {V::letThrough, false}},
        {"a menu or list pops up", with([](auto& s) { s.inPopup = true; }), {V::letThrough, false}},
        {"a popup over the preferences while recording keeps recording",
         with([](auto& s) { s.inPopup = true, s.isRecording = true; }), {V::letThrough, false}},
        {"a held key in a popup", with([](auto& s) { s.inPopup = true, s.isAutoRepeat = true; }),
         {V::letThrough, false}},
        {"recording in the preferences window",
         with([](auto& s) { s.isRecording = true, s.inExcludedWindow = true; }), {V::record, false}},
        {"recording, text focus in the preferences window",
         with([](auto& s) { s.isRecording = true, s.inExcludedWindow = true, s.textInputFocused = true; }),
         {V::record, false}},
        {"recording, a press in the main window acts", with([](auto& s) { s.isRecording = true; }),
         {V::perform, true}},
        {"recording, a press under a modal dialog", with([](auto& s) { s.isRecording = true, s.hasModalWindow = true; }),
         {V::letThrough, true}},
        {"GO held: its repeats are eaten", with([](auto& s) { s.isAutoRepeat = true; }), {V::swallow, false}},
        {"down held repeats", with([](auto& s) { s.isAutoRepeat = true, s.action = A::selectNextItem; }),
         {V::perform, false}},
        {"up held repeats", with([](auto& s) { s.isAutoRepeat = true, s.action = A::selectPreviousItem; }),
         {V::perform, false}},
        {"a cue edit held fires once", with([](auto& s) { s.isAutoRepeat = true, s.action = A::toggleLooping; }),
         {V::swallow, false}},
        {"a compositor key outside its mode", with([](auto& s) { s.action = A::compositorSplitClip; }),
         {V::letThrough, false}},
        {"a compositor key in its mode",
         with([](auto& s) { s.action = A::compositorSplitClip, s.isCompositorMode = true; }), {V::perform, false}},
        {"a compositor key without a hub",
         with([](auto& s) { s.action = A::compositorSplitClip, s.isCompositorMode = true, s.hasHub = false; }),
         {V::letThrough, false}},
        {"a cue-editing key in compositor mode",
         with([](auto& s) { s.action = A::setInPoint, s.isCompositorMode = true; }), {V::perform, false}},
    };
    // Each row is checked independently, and its description is printed on a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(decideKeyPress(c.situation), c.decision) << c.what;
}

// ---- bindings, recording and notices ----

class Keyboard : public ::testing::Test {
protected:
    // Every call builds a fresh handler over the same in-memory store and error manager, so a
    // second handler loads what the first one saved.
    std::unique_ptr<KeyboardHandler> make()
    {
        KeyboardHandler::Options options;
        options.store = &store;
        options.errorManager = &errors.manager();
        return std::make_unique<KeyboardHandler>(options);
    }
    // Reads the saved document back as a JSON object. An empty object stands for nothing saved.
    [[nodiscard]] QJsonObject stored() const
    {
        auto data = const_cast<InMemoryShortcutStore&>(store).load();
        return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
    }

    InMemoryShortcutStore store;
    tv::test::IsolatedErrorManager errors;
};

TEST_F(Keyboard, RecordingAReservedShortcutKeepsRecordingAndSaysWhy)
{
    auto keyboard = make();
    keyboard->toggleRecording(A::takeGo);
    // A reserved combination counts as handled (true) but is not bound. Recording stays on the
    // same action, the notice names the owner, and GO keeps its factory shortcut.
    EXPECT_TRUE(keyboard->recordShortcut(300, u"S"_s, S::kShift | S::kCommand));
    EXPECT_EQ(keyboard->recordingAction(), A::takeGo);
    EXPECT_EQ(keyboard->bindingNotice(),
              u"Ctrl+Shift+S is used by Save Project As and can\u2019t be reassigned. Press a different shortcut."_s);
    EXPECT_EQ(keyboard->shortcut(A::takeGo), S::withKeyCode(36, 0));
}

TEST_F(Keyboard, RecordingSpaceForGoTakesItFromPlayPause)
{
    auto keyboard = make();
    keyboard->toggleRecording(A::takeGo);
    // Space was togglePlayPause's factory shortcut, so recording it for GO takes it away from that
    // action and ends recording. GO also loses its earlier key.
    EXPECT_TRUE(keyboard->recordShortcut(49, u" "_s, 0));
    EXPECT_EQ(keyboard->recordingAction(), std::nullopt);
    EXPECT_EQ(keyboard->bindingNotice(),
              u"Space was removed from \u201CPlay / Pause Preview\u201D, which is now unassigned."_s);
    EXPECT_EQ(keyboard->action(49, u" "_s, 0), A::takeGo);
    EXPECT_EQ(keyboard->action(36, u"\r"_s, 0), std::nullopt) << "Return is no longer bound";
    EXPECT_EQ(keyboard->displayString(A::togglePlayPause), u"Unassigned"_s);
    // Only customised actions are saved: takeGo with its key code and modifiers, and
    // togglePlayPause as an empty object, which marks it as explicitly unassigned.
    EXPECT_EQ(stored(), QJsonDocument::fromJson(R"({"takeGo":{"shortcut":{"keyCode":49,"modifiers":0}},
                                                    "togglePlayPause":{}})").object());
    // A clean assignment clears the earlier notice.
    keyboard->toggleRecording(A::togglePlayPause);
    // Starting a new recording drops the notice left by the Space assignment.
    EXPECT_EQ(keyboard->bindingNotice(), std::nullopt);
    EXPECT_TRUE(keyboard->recordShortcut(300, u"p"_s, S::kOption));
    EXPECT_EQ(keyboard->bindingNotice(), std::nullopt);
    // The option modifier displays as Alt, and the lowercase character displays in upper case.
    EXPECT_EQ(keyboard->displayString(A::togglePlayPause), u"Alt+P"_s);
}

TEST_F(Keyboard, DisplacedActionsAreNamedInRawValueOrder)
{
    const auto notice = KeyboardHandler::reassignmentNotice(S::withCharacter(u"d"_s, S::kCommand),
                                                            {A::deleteItem, A::duplicateItem});
    EXPECT_EQ(notice, u"Ctrl+D was removed from \u201CDelete Selected Cue\u201D, \u201CDuplicate Selected Cue\u201D, "
                      u"which is now unassigned."_s);
    // With no shortcut, or with no displaced actions, there is no notice at all.
    EXPECT_EQ(KeyboardHandler::reassignmentNotice(std::nullopt, {A::takeGo}), std::nullopt);
    EXPECT_EQ(KeyboardHandler::reassignmentNotice(S::withKeyCode(36, 0), {}), std::nullopt);
}

TEST_F(Keyboard, KeypadEnterFiresWhatReturnDoesUnlessItHasItsOwn)
{
    auto keyboard = make();
    // With no binding of its own, a press of code 76 falls back to whatever code 36 does with the
    // same modifiers.
    EXPECT_EQ(keyboard->action(76, std::nullopt, 0), A::takeGo);
    EXPECT_EQ(keyboard->action(76, std::nullopt, S::kShift), std::nullopt) << "the same modifiers only";
    (void)keyboard->setShortcut(S::withKeyCode(76, 0), A::endAll);
    // Once code 76 has its own binding, that binding wins over the fallback, and code 36 keeps GO.
    EXPECT_EQ(keyboard->action(76, std::nullopt, 0), A::endAll);
    EXPECT_EQ(keyboard->action(36, std::nullopt, 0), A::takeGo);
    // A press is found under either form.
    EXPECT_EQ(keyboard->action(300, u"D"_s, S::kCommand | (1u << 16)), A::duplicateItem);
}

TEST_F(Keyboard, ResetAllLeavesNothingCustomisedAndNothingStored)
{
    auto keyboard = make();
    // Clearing a shortcut counts as a customisation and is saved at once, which is why the store
    // holds a document before the reset.
    keyboard->clearShortcut(A::endAll);
    EXPECT_TRUE(keyboard->isCustomized(A::endAll));
    EXPECT_EQ(keyboard->displayString(A::endAll), u"Unassigned"_s);
    EXPECT_TRUE(store.load().has_value());
    // The reset removes the saved document entirely instead of saving an empty one.
    keyboard->resetAllToDefaults();
    for (A action : kAllKeyboardActions)
        EXPECT_FALSE(keyboard->isCustomized(action));
    EXPECT_FALSE(store.load().has_value());
}

TEST_F(Keyboard, StoredDocumentsApplyInNameOrderAndSkipWhatTheyMayNotSet)
{
    // Each case saves a document, builds a fresh handler from it, and compares every action with
    // either the listed change or its factory default.
    const struct {
        const char* what;
        const char* document;
        std::map<A, std::optional<S>> changed;  // everything else keeps its factory shortcut
        bool warns;
    } cases[] = {
        {"a reserved shortcut is skipped",
         R"({"takeGo":{"shortcut":{"character":"s","modifiers":1048576}}})", {}, false},
        {"endAll then takeGo on Space",
         R"({"takeGo":{"shortcut":{"keyCode":49,"modifiers":0}},"endAll":{"shortcut":{"keyCode":49,"modifiers":0}}})",
         {{A::takeGo, S::withKeyCode(49, 0)}, {A::endAll, std::nullopt}, {A::togglePlayPause, std::nullopt}}, false},
        {"an unknown name is skipped",
         R"({"launchRockets":{"shortcut":{"keyCode":1,"modifiers":0}},"toggleLooping":{"shortcut":{"character":"o","modifiers":0}}})",
         {{A::toggleLooping, S::withCharacter(u"o"_s, 0)}}, false},
        {"not JSON", "{takeGo", {}, true},
        {"a shortcut with neither key", R"({"endAll":{"shortcut":{"modifiers":0}},"takeGo":{}})", {}, true},
        {"an array", "[]", {}, true},
    };
    // Documents apply in name order. In the Space case, endAll takes Space first and displaces
    // togglePlayPause, then takeGo takes Space from endAll, leaving both unassigned. Undecodable
    // text, a shortcut with neither key, and an array each log one error. A reserved shortcut and
    // an unknown name are skipped silently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        (void)store.save(QByteArray(c.document));
        // Errors pile up across the loop, so each case counts only the entries it added.
        const qsizetype entriesBefore = errors.history().size();
        auto keyboard = make();
        for (A action : kAllKeyboardActions) {
            const auto changed = c.changed.find(action);
            const std::optional<S> expected = changed != c.changed.end() ? changed->second
                                                                         : defaultKeyboardBindings().at(action);
            EXPECT_EQ(keyboard->shortcut(action), expected) << toString(action).toStdString();
        }
        EXPECT_EQ(errors.history().size() - entriesBefore, c.warns ? 1 : 0);
        EXPECT_EQ(store.load(), QByteArray(c.document)) << "loading never writes";
    }
    // After an undecodable document the next change rewrites it whole.
    (void)store.save(QByteArray("{takeGo"));
    auto keyboard = make();
    keyboard->clearShortcut(A::toggleLinked);
    // clearShortcut saved without any explicit save call, and the result holds only toggleLinked,
    // as unassigned.
    EXPECT_EQ(stored(), QJsonDocument::fromJson(R"({"toggleLinked":{}})").object());
}

TEST(KeyboardStores, UserDefaultsKeepTheDocumentUnderItsKeyAndTheHarnessUsesMemory)
{
    // A temporary defaults object keeps this check away from the standard defaults.
    auto defaults = platform::UserDefaults::temporary();
    UserDefaultsShortcutStore store(*defaults);
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_TRUE(store.save(QByteArray("{}")));
    // The store keeps the raw bytes under one key. Saving nullopt removes the key instead of
    // storing empty data.
    EXPECT_EQ(defaults->dataValue(u"customKeyboardShortcuts"_s), QByteArray("{}"));
    EXPECT_TRUE(store.save(std::nullopt));
    EXPECT_FALSE(defaults->contains(u"customKeyboardShortcuts"_s));

    // Under the harness the handler's own store is in memory: the standard
    // defaults (a temporary store under the harness) are never written.
    const bool before = platform::UserDefaults::standard().contains(u"customKeyboardShortcuts"_s);
    // No store is given here. With isTestHarness set, the handler falls back to its own in-memory
    // store, so a change leaves the standard defaults' key as it was.
    KeyboardHandler::Options options;
    options.isTestHarness = true;
    KeyboardHandler keyboard(options);
    keyboard.clearShortcut(A::endAll);
    EXPECT_EQ(platform::UserDefaults::standard().contains(u"customKeyboardShortcuts"_s), before);
}

// ---- the cue-point edits ----

TEST(CuePointEdits, KeepARangeWhereThePointsWouldCross)
{
    // Builds a cue with only its in point, out point and duration set.
    auto cue = [](double in, std::optional<double> out, std::optional<double> duration) {
        model::PlaylistItem item;
        item.inPoint = in;
        item.outPoint = out;
        item.duration = duration;
        return item;
    };
    // When a new in point reaches or passes the out point, the out point moves to in+0.1 (12 gives
    // 12.1), capped at the duration (29.95 gives 30.0). When a new out point falls before the in
    // point, the in point moves to out−0.1 (5 gives 4.9), floored at 0 (0.05 gives 0.0). A reset
    // sets in to 0 and out to the duration, or leaves no out point when there is no duration.
    const struct {
        const char* what;
        model::PlaylistItem result;
        double in;
        std::optional<double> out;
    } cases[] = {
        {"in past the out point", withInPointAt(cue(0, 10, 30), 12.0), 12.0, 12.1},
        {"in past the out point near the end", withInPointAt(cue(0, 29.95, 30), 29.95), 29.95, 30.0},
        {"in before the out point", withInPointAt(cue(0, 10, 30), 4.0), 4.0, 10.0},
        {"in without an out point", withInPointAt(cue(0, std::nullopt, 30), 4.0), 4.0, std::nullopt},
        {"out before the in point", withOutPointAt(cue(8, std::nullopt, 30), 5.0), 4.9, 5.0},
        {"out near the start", withOutPointAt(cue(8, std::nullopt, 30), 0.05), 0.0, 0.05},
        {"out after the in point", withOutPointAt(cue(2, std::nullopt, 30), 5.0), 2.0, 5.0},
        {"reset with a duration", withInOutReset(cue(3, 5, 30)), 0.0, 30.0},
        {"reset without a duration", withInOutReset(cue(3, 5, std::nullopt)), 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        // DOUBLE_EQ tolerates the rounding that the 0.1 steps introduce.
        EXPECT_DOUBLE_EQ(c.result.inPoint, c.in) << c.what;
        // If presence differs the row stops here, before *outPoint is read.
        ASSERT_EQ(c.result.outPoint.has_value(), c.out.has_value()) << c.what;
        if (c.out) {
            EXPECT_DOUBLE_EQ(*c.result.outPoint, *c.out) << c.what;
        }
    }
}

// ---- on the hub ----

class KeyboardOnHub : public playout::test::PlayoutFixture {
protected:
    KeyboardOnHub() { fakeSelection = false; }
    // The hub is destroyed before any member declared here goes away.
    ~KeyboardOnHub() override { destroyHub(); }

    std::unique_ptr<KeyboardHandler> make()
    {
        KeyboardHandler::Options options;
        options.store = &store;
        options.errorManager = &errors.manager();
        auto keyboard = std::make_unique<KeyboardHandler>(options);
        // The handler acts only through the playlist manager given here. Without one, perform does
        // nothing, as a later test shows.
        keyboard->setPlaylistManager(&hub());
        return keyboard;
    }
    void showCues()
    {
        using model::MediaType;
        using playout::test::cue;
        // The third cue has no duration.
        show({cue("One", MediaType::wait, 30.0), cue("Two", MediaType::wait, 30.0), cue("Three", MediaType::wait)});
    }
    // Returns an empty string when nothing is selected, so a comparison reports a mismatch instead
    // of reading a missing item.
    [[nodiscard]] QString selectedName() { return hub().selectedItem() ? hub().selectedItem()->name : QString(); }

    InMemoryShortcutStore store;
};

TEST_F(KeyboardOnHub, TheEditsOfTableBChangeTheSelectedCue)
{
    showCues();
    auto keyboard = make();
    // The first cue is selected so the cue-point edits land on it.
    hub().playbackController().selectItem(hub().items()[0]);
    // The preview time decides where each point lands. Out at 10; in at 12 pushes out to 12.1; out
    // at 5 pulls in to 4.9; reset returns to 0 and the cue's 30 s duration.
    const struct {
        A action;
        double previewTime;
        double in;
        std::optional<double> out;
    } steps[] = {
        {A::setOutPoint, 10.0, 0.0, 10.0},
        {A::setInPoint, 12.0, 12.0, 12.1},
        {A::setOutPoint, 5.0, 4.9, 5.0},
        {A::resetInOut, 0.0, 0.0, 30.0},
    };
    for (const auto& step : steps) {
        hub().timeTracker().setPreviewTime(step.previewTime);
        keyboard->perform(step.action);
        const auto& cue = hub().items()[0];
        EXPECT_DOUBLE_EQ(cue.inPoint, step.in) << toString(step.action).toStdString();
        EXPECT_EQ(cue.outPoint, step.out) << toString(step.action).toStdString();
    }
    // The edits went through the hub's undo manager.
    EXPECT_TRUE(hub().undoManager().canUndo()) << "the edits are undoable";
}

TEST_F(KeyboardOnHub, SelectionMovesAndNothingHappensWithoutASelectedCueOrAHub)
{
    showCues();
    auto keyboard = make();
    hub().playbackController().selectItem(hub().items()[0]);
    // Two moves from One reach Three, and one move back reaches Two.
    keyboard->perform(A::selectNextItem);
    keyboard->perform(A::selectNextItem);
    EXPECT_EQ(selectedName(), u"Three"_s);
    keyboard->perform(A::selectPreviousItem);
    EXPECT_EQ(selectedName(), u"Two"_s);

    // With no selection, play/pause, in point and duplicate all do nothing: the list is unchanged
    // and the preview is not playing.
    hub().setSelectedItem(std::nullopt);
    const auto before = hub().items();
    keyboard->perform(A::togglePlayPause);
    keyboard->perform(A::setInPoint);
    keyboard->perform(A::duplicateItem);
    EXPECT_EQ(hub().items(), before);
    EXPECT_FALSE(hub().isPreviewPlaying());

    // Once the hub is detached, a move leaves the selection on One.
    keyboard->setPlaylistManager(nullptr);
    hub().playbackController().selectItem(hub().items()[0]);
    keyboard->perform(A::selectNextItem);
    EXPECT_EQ(selectedName(), u"One"_s) << "no hub, nothing performed";
}

// In the stage compositor's mode the keys act on its editing model, the
// compositor's history and the timeline preview; GO and the cue-point
// edits still act on the cue list.
class KeyboardInCompositorMode : public KeyboardOnHub {
protected:
    KeyboardInCompositorMode()
    {
        // The assembly is installed into the services the hub is built with, so the hub and the
        // handler work with the same compositor.
        adjustServices = [this](playout::PlayoutServices& s) { assembly.install(s); };
    }
    // The hub goes before the assembly it was made with.
    ~KeyboardInCompositorMode() override { destroyHub(); }

    // Builds one track holding two 5 s layers back to back (0–5 and 5–10) and markers at 2 and 6.
    // The arrow, split and marker expectations below depend on these numbers.
    void SetUp() override
    {
        using model::MediaType;
        using playout::test::cue;
        model::CompositionTimeline timeline;
        timeline.id = QUuid::createUuid();
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        for (double start : {0.0, 5.0}) {
            model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.timelineIn = start;
            layer.timelineOut = start + 5.0;
            track.layers.push_back(layer);
        }
        timeline.tracks.push_back(track);
        for (double at : {2.0, 6.0}) {
            model::CompositionMarker marker;
            marker.id = QUuid::createUuid();
            marker.time = at;
            timeline.markers.push_back(marker);
        }
        // The composition cue comes third, while the selection stays on the first cue. This keeps
        // cue-list effects apart from compositor effects.
        model::PlaylistItem look(QUrl(), u"Look"_s, MediaType::composition);
        look.id = QUuid::createUuid();
        look.compositionTimeline = std::make_shared<const model::CompositionTimeline>(timeline);
        show({cue("One", MediaType::wait, 30.0), cue("Two", MediaType::wait, 30.0), look});
        hub().playbackController().selectItem(hub().items()[0]);
        model().beginEditingItem(look.id);
        // The edit history is cleared so that canUndo starts false and every step name below comes
        // from a key.
        model().clearEditHistory();
        hub().setIsCompositorMode(true);
        keyboard = make();
        // The handler reaches the compositor through a getter called each time it is used.
        keyboard->setStageCompositor([this] { return assembly.model(); });
        keyboard->setCanvasFullScreenToggle([this] { ++fullScreenToggles; });
    }

    [[nodiscard]] compositor::StageCompositorViewModel& model() { return *assembly.model(); }
    [[nodiscard]] const model::CompositionTrack& track() { return model().timeline().tracks[0]; }
    // The name of the newest undo step shows which named step a key produced.
    [[nodiscard]] QString lastStep() { return model().undoManager().undoActionName(); }

    StageCompositorAssembly assembly{[this] {
        StageCompositorAssembly::Neighbours n;
        n.scheduler = &clock;
        n.errorManager = &errors.manager();
        return n;
    }()};
    std::unique_ptr<KeyboardHandler> keyboard;
    int fullScreenToggles = 0;
};

TEST_F(KeyboardInCompositorMode, TheArrowsJumpBetweenMarkersAndEscapeRewindsOnlyThePreview)
{
    // In compositor mode the arrows move the scrub time from marker to marker (0 to 2 to 6, then
    // back to 2) instead of moving the cue selection.
    keyboard->perform(A::selectNextItem);
    EXPECT_DOUBLE_EQ(model().scrubTime(), 2.0);
    keyboard->perform(A::selectNextItem);
    EXPECT_DOUBLE_EQ(model().scrubTime(), 6.0);
    keyboard->perform(A::selectPreviousItem);
    EXPECT_DOUBLE_EQ(model().scrubTime(), 2.0);
    EXPECT_EQ(selectedName(), u"One"_s) << "the cue selection stays";

    // Both clearPreview and endAll stop a preview that has played for half a second and return it
    // to 0.
    for (A rewind : {A::clearPreview, A::endAll}) {
        keyboard->perform(A::togglePlayPause);
        EXPECT_TRUE(model().isScrubPlaying());
        advance(0.5);
        keyboard->perform(rewind);
        EXPECT_FALSE(model().isScrubPlaying()) << toString(rewind).toStdString();
        EXPECT_DOUBLE_EQ(model().scrubTime(), 0.0) << toString(rewind).toStdString();
    }
    EXPECT_EQ(selectedName(), u"One"_s) << "the program's END ALL and clear did not run";
    EXPECT_TRUE(hub().selectedItem().has_value());
}

TEST_F(KeyboardInCompositorMode, EditsAreNamedStepsOfTheCompositorsHistory)
{
    const QUuid first = track().layers[0].id;
    // With no layer selected, looping toggles the preview's loop, which is not an undo step.
    keyboard->perform(A::toggleLooping);
    EXPECT_TRUE(model().isLoopPlaybackEnabled()) << "no layer selected: the preview's loop";
    EXPECT_FALSE(model().undoManager().canUndo());

    model().setSelectedLayerID(first);
    model().setScrubTime(false, 2.0);
    // The scrub time of 2 lies inside the first layer (0–5), so the split yields three layers. The
    // duplicate then adds one and the removal takes one away.
    const struct {
        A action;
        const char* step;
        std::size_t layers;
    } steps[] = {
        {A::toggleLooping, "Toggle Loop", 2},
        {A::compositorAddMarker, "Add Marker", 2},
        {A::compositorSplitClip, "Split Layer", 3},
        {A::duplicateItem, "Duplicate Layers", 4},
        {A::deleteItem, "Remove Layers", 3},
    };
    for (const auto& step : steps) {
        keyboard->perform(step.action);
        EXPECT_EQ(lastStep(), QString::fromLatin1(step.step)) << toString(step.action).toStdString();
        EXPECT_EQ(track().layers.size(), step.layers) << toString(step.action).toStdString();
    }
    EXPECT_TRUE(track().layers[0].isLooping) << "the selected layer's loop flipped";
    ASSERT_EQ(model().timeline().markers.size(), 3U);
    // The new marker lands at index 1, after the existing marker at 2 and before the one at 6.
    const model::CompositionMarker& added = model().timeline().markers[1];
    EXPECT_EQ(added.name, u"Cue"_s);
    EXPECT_DOUBLE_EQ(added.time, 2.0);
    EXPECT_EQ(added.color, model::CueColor::blue);

    // Split with no selected layer, and paste with nothing copied, add no undo step.
    const int undoSteps = model().undoManager().undoCount();
    model().setSelectedLayerID(std::nullopt);
    keyboard->perform(A::compositorSplitClip);
    keyboard->perform(A::compositorPaste);
    EXPECT_EQ(model().undoManager().undoCount(), undoSteps) << "no selected layer, an empty clipboard: nothing";

    // Select all, copy and paste make a named paste step. Select all and delete then empties the
    // track.
    keyboard->perform(A::compositorSelectAll);
    EXPECT_EQ(static_cast<std::size_t>(model().selectedLayerIDs().size()), track().layers.size());
    keyboard->perform(A::compositorCopy);
    keyboard->perform(A::compositorPaste);
    EXPECT_EQ(lastStep(), u"Paste Layers"_s);
    keyboard->perform(A::compositorSelectAll);
    keyboard->perform(A::compositorDeleteClip);
    EXPECT_EQ(lastStep(), u"Remove Layers"_s);
    EXPECT_TRUE(track().layers.empty());

    const bool snapping = model().isSnappingEnabled();
    keyboard->perform(A::compositorToggleSnapping);
    EXPECT_NE(model().isSnappingEnabled(), snapping);
    // Full screen goes through the callback set in SetUp, which is called exactly once.
    keyboard->perform(A::compositorToggleFullscreen);
    EXPECT_EQ(fullScreenToggles, 1);
}

TEST_F(KeyboardInCompositorMode, CuePointEditsStayOnTheCueListAndTheModeOffLeavesTheModelAlone)
{
    // Even in compositor mode, setInPoint edits the selected cue at the hub's preview time and
    // leaves the compositor's history empty.
    hub().timeTracker().setPreviewTime(12.0);
    keyboard->perform(A::setInPoint);
    EXPECT_DOUBLE_EQ(hub().items()[0].inPoint, 12.0);
    EXPECT_FALSE(model().undoManager().canUndo());

    // With the mode off, compositor keys do nothing (the markers stay at two, and there is no
    // full-screen toggle), and the arrows move the cue selection from One to Two.
    hub().setIsCompositorMode(false);
    keyboard->perform(A::compositorAddMarker);
    keyboard->perform(A::compositorToggleFullscreen);
    keyboard->perform(A::selectNextItem);
    EXPECT_EQ(model().timeline().markers.size(), 2U);
    EXPECT_EQ(fullScreenToggles, 0);
    EXPECT_EQ(selectedName(), u"Two"_s) << "the arrows move the cue selection again";
}

// Key presses through Qt's delivery, shortcut override included.
class KeyboardInWindows : public KeyboardOnHub {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        showCues();
        hub().playbackController().selectItem(hub().items()[0]);
        keyboard = make();
        // Monitoring starts before the window appears, because the presses below reach the handler
        // only through Qt's own delivery.
        keyboard->startMonitoring();
        window.setCentralWidget(new QWidget);
        field = new QLineEdit(window.centralWidget());
        plain = new QWidget(window.centralWidget());
        // A plain QWidget takes no focus by default, so StrongFocus is needed for it to receive
        // key presses.
        plain->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        // Waiting for activation ensures the focus and key presses below land in this window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    std::unique_ptr<KeyboardHandler> keyboard;
    QMainWindow window;
    QLineEdit* field = nullptr;
    QWidget* plain = nullptr;
};

TEST_F(KeyboardInWindows, ABoundKeyActsUnlessATextFieldHasFocus)
{
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Down);
    EXPECT_EQ(selectedName(), u"Two"_s);
    field->setFocus();
    // Neither Down nor D acts while the text field has focus: the selection stays on Two and the
    // field receives the typed character.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_D);
    EXPECT_EQ(selectedName(), u"Two"_s);
    EXPECT_EQ(field->text(), u"d"_s) << "the field got its key";
}

TEST_F(KeyboardInWindows, ABoundKeyBeatsAMenuShortcutOnTheSameKey)
{
    int menuTriggers = 0;
    auto* menuAction = new QAction(&window);
    menuAction->setShortcut(QKeySequence(Qt::Key_Down));
    window.addAction(menuAction);
    QObject::connect(menuAction, &QAction::triggered, [&] { ++menuTriggers; });
    plain->setFocus();
    // The handler claims Down before the window action's shortcut can, so the selection moves and
    // the menu does not fire.
    QTest::keyClick(plain, Qt::Key_Down);
    EXPECT_EQ(selectedName(), u"Two"_s);
    EXPECT_EQ(menuTriggers, 0);
    // An unbound key reaches the menu.
    menuAction->setShortcut(QKeySequence(Qt::Key_F7));
    QTest::keyClick(plain, Qt::Key_F7);
    // F7 is bound to no keyboard action, so the window action's shortcut receives it.
    EXPECT_EQ(menuTriggers, 1);
}

TEST_F(KeyboardInWindows, NoShowKeyActsInASheetOrUnderAModalDialog)
{
    // For both modalities, a press on the dialog and a press on the main window's widget leave the
    // selection on One.
    for (Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
        QDialog dialog(&window);
        dialog.setWindowModality(modality);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Down);
        QTest::keyClick(plain, Qt::Key_Down);
        EXPECT_EQ(selectedName(), u"One"_s) << modality;
    }
}

TEST_F(KeyboardInWindows, RecordingHappensInThePreferencesAndAPressElsewhereCancelsIt)
{
    QWidget preferences;
    preferences.show();
    // Registering the preferences window as excluded is what makes it the place where recording
    // happens.
    keyboard->addExcludedWindow(&preferences);
    keyboard->toggleRecording(A::toggleLooping);
    QTest::keyClick(&preferences, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(keyboard->shortcut(A::toggleLooping), S::withCharacter(u"k"_s, S::kCommand))
        << "Ctrl's own key press is no shortcut";
    // Down in the excluded window is let through, so the selection does not move.
    QTest::keyClick(&preferences, Qt::Key_Down);
    EXPECT_EQ(selectedName(), u"One"_s) << "the preferences window never performs";

    // Recording restarts, and a press in the main window ends it. The press performs as a normal
    // shortcut, and toggleLooping keeps the binding recorded before.
    keyboard->toggleRecording(A::toggleLooping);
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Down);
    EXPECT_EQ(keyboard->recordingAction(), std::nullopt);
    EXPECT_EQ(selectedName(), u"Two"_s) << "the press acts as a normal shortcut";
    EXPECT_EQ(keyboard->shortcut(A::toggleLooping), S::withCharacter(u"k"_s, S::kCommand));
}

TEST_F(KeyboardInWindows, HeldKeysRepeatOnlyTheSelectionMoves)
{
    plain->setFocus();
    // The press is never released, so the next event arrives as a repeat of the same key. Together
    // they move One to Three.
    QTest::keyPress(plain, Qt::Key_Down);
    // A held key's repeats, as X11 delivers them.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(plain, &repeat);
    EXPECT_EQ(selectedName(), u"Three"_s);
    (void)keyboard->setShortcut(S::withKeyCode(125, S::kShift), A::toggleLooping);
    const bool looping = hub().items()[2].isLooping;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier, QString(), false);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier, QString(), true);
    QApplication::sendEvent(plain, &press);
    QApplication::sendEvent(plain, &held);
    QApplication::sendEvent(plain, &held);
    EXPECT_NE(hub().items()[2].isLooping, looping) << "flipped once, not three times";
}

}  // namespace
}  // namespace tv::app
