// Deleting cues, clearing the playlist and the cue actions, and the hub's
// undoable removal, restore and reorder.

#include "CueListFixture.h"

#include "media/MediaEnginePlayer.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"

namespace tv::playout::test {
namespace {

using model::ActiveBuffer;

// CueRemoval only adds list(), which turns literal names into a QStringList for comparison with
// names() and selectedNames().
class CueRemoval : public CueListFixture {
protected:
    static QStringList list(std::initializer_list<const char*> names)
    {
        QStringList out;
        for (const char* n : names)
            out << QString::fromUtf8(n);
        return out;
    }
};

// One row holds a cue name, its 0-based position in a three-cue list, and the undo name expected
// for deleting it.
struct DeleteNameCase {
    const char* what;
    QString cueName;
    size_t position;
    QString expect;
};

// deleteCueName gives "Delete Cue <position+1>: <name>". A name longer than ten user-perceived
// characters is cut to ten plus "...". The emoji is one character but two UTF-16 units, and e with
// its combining accent is one character but two code points. A count of UTF-16 units would
// therefore cut the rows that these cases expect to stay whole.
TEST_F(CueRemoval, DeleteNamesCountUserPerceivedCharacters)
{
    const QString e = QStringLiteral("e\u0301");              // e and a combining acute accent
    const QString emoji = QString::fromUtf8("\U0001F3AC");    // one character, two UTF-16 units
    const DeleteNameCase cases[] = {
        {"long name is cut", QStringLiteral("Opening Titles Loop"), 2, QStringLiteral("Delete Cue 3: Opening Ti...")},
        {"short name", QStringLiteral("Intro"), 0, QStringLiteral("Delete Cue 1: Intro")},
        {"exactly ten stay whole", QStringLiteral("0123456789"), 0, QStringLiteral("Delete Cue 1: 0123456789")},
        {"eleven are cut", QStringLiteral("0123456789X"), 0, QStringLiteral("Delete Cue 1: 0123456789...")},
        {"an emoji as eleventh", QStringLiteral("0123456789") + emoji, 1,
         QStringLiteral("Delete Cue 2: 0123456789...")},
        {"an emoji as tenth stays whole", QStringLiteral("012345678") + emoji, 1,
         QStringLiteral("Delete Cue 2: 012345678") + emoji},
        {"accented letters count once", QStringLiteral("abcdefghi") + e, 0,
         QStringLiteral("Delete Cue 1: abcdefghi") + e},
        {"a combining accent on the eleventh", QStringLiteral("0123456789") + e, 0,
         QStringLiteral("Delete Cue 1: 0123456789...")},
    };
    for (const DeleteNameCase& k : cases) {
        SCOPED_TRACE(k.what);
        // The static function is checked first. The same text must then appear on the undo step of
        // a real delete.
        EXPECT_EQ(PlaybackController::deleteCueName(qsizetype(k.position), k.cueName), k.expect);
        undo().removeAllActions();
        auto cues = waits(3);
        // Only the cue at k.position is renamed; the others keep c1...c3.
        cues[k.position].name = k.cueName;
        load(cues, 0, {0});
        controller().deleteItem(cues[k.position].id);
        EXPECT_EQ(undo().undoActionName(), k.expect);
    }
}

// One DeleteCase row holds the preview and multiple selection before the delete, the deleted
// position, and the expected list, preview, selection members and undo name.
struct DeleteCase {
    const char* what;
    std::optional<size_t> previewed;
    std::vector<size_t> multi;
    size_t deleted;
    QStringList expectList;
    std::optional<QString> expectPreviewed;
    QStringList expectMulti;
    QString expectName;
};

// Deleting a member of the multiple selection removes the whole set: c2 to c4 give "Delete 3
// Cues", and the preview and selection fall back to c1. Deleting a non-member removes only that
// cue and keeps the set. Deleting the previewed cue moves the preview and selection to the first
// cue. Deleting any other cue leaves both as they were.
TEST_F(CueRemoval, DeleteRemovesTheCueOrTheMultipleSelectionAndKeepsASelection)
{
    const DeleteCase cases[] = {
        {"a member of a multiple selection takes all", 0, {1, 2, 3}, 2, list({"c1", "c5"}), "c1", list({"c1"}),
         QStringLiteral("Delete 3 Cues")},
        {"a cue outside the selection goes alone", 1, {1, 2, 3}, 4, list({"c1", "c2", "c3", "c4"}), "c2",
         list({"c2", "c3", "c4"}), QStringLiteral("Delete Cue 5: c5")},
        {"the previewed cue: the first cue is selected", 2, {2}, 2, list({"c1", "c2", "c4", "c5"}), "c1",
         list({"c1"}), QStringLiteral("Delete Cue 3: c3")},
        {"another cue leaves selection and preview", 2, {2}, 4, list({"c1", "c2", "c3", "c4"}), "c3", list({"c3"}),
         QStringLiteral("Delete Cue 5: c5")},
    };
    for (const DeleteCase& k : cases) {
        SCOPED_TRACE(k.what);
        // The undo stack is emptied for each row, so undoActionName names only this row's delete.
        undo().removeAllActions();
        load(waits(5), k.previewed, k.multi);
        controller().deleteItem(at(k.deleted).id);
        EXPECT_EQ(names(), k.expectList);
        EXPECT_EQ(selectedName(), k.expectPreviewed);
        EXPECT_EQ(selectedNames(), k.expectMulti);
        EXPECT_EQ(undo().undoActionName(), k.expectName);
    }
}

TEST_F(CueRemoval, DeleteUndoAndRedoRestoreAndRemoveAgainUnderTheSameName)
{
    // Deleting c4 takes the set {c2, c4}. Undo puts both back at their positions and restores the
    // set. Redo removes them again, the preview falls to c1, and the name "Delete 2 Cues" is kept
    // both ways. The last undo checks that the step still works after a redo.
    load(waits(5), 0, {1, 3});
    controller().deleteItem(at(3).id);
    EXPECT_EQ(names(), list({"c1", "c3", "c5"}));
    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3", "c4", "c5"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c2"));  // the lowest restored, set directly
    EXPECT_EQ(selectedNames(), list({"c2", "c4"}));
    EXPECT_EQ(undo().redoActionName(), QStringLiteral("Delete 2 Cues"));
    undo().redo();
    EXPECT_EQ(names(), list({"c1", "c3", "c5"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c1"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Delete 2 Cues"));
    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3", "c4", "c5"}));
}

TEST_F(CueRemoval, DeletingTheCueOnAirStopsItsBufferAndUndoDoesNotPutItBackOnAir)
{
    // Cue c2 is installed as buffer a's program item, with a player running at rate 1.
    load(waits(3), 0, {0});
    auto player = farm.make();
    player->setRate(1.0F);
    engine().setProgramPlayer(ActiveBuffer::a, player);
    engine().setCurrentProgramItem(ActiveBuffer::a, at(1));
    // Deleting c2 must stop that player (rate 0) and detach both the item and the player from
    // buffer a. Undo restores c2 to the list and the preview, but not to the program buffer.
    controller().deleteItem(at(1).id);
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::a));
    EXPECT_FALSE(engine().programMediaPlayer(ActiveBuffer::a));
    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c2"));
    EXPECT_FALSE(engine().currentProgramItem(ActiveBuffer::a));
}

TEST_F(CueRemoval, DeletingTheOnlyCueLeavesNoSelectionAndUndoBringsItBack)
{
    // With the only cue gone there is nothing to preview or select. Undo brings c1 back and
    // previews it.
    load(waits(1), 0, {0});
    controller().deleteItem(at(0).id);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(selectedName(), std::nullopt);
    EXPECT_TRUE(hub().selectedItemIds().isEmpty());
    undo().undo();
    EXPECT_EQ(selectedName(), QStringLiteral("c1"));
}

TEST_F(CueRemoval, DeletingAnUnknownIdChangesNothing)
{
    // An id that matches no cue is ignored: the list keeps both cues and no step is registered.
    load(waits(2), 0, {0});
    controller().deleteItem(QUuid::createUuid());
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(names().size(), 2);
}

TEST_F(CueRemoval, DeleteAndItsRedoStoreTheListOnce)
{
    // Counts itemsChanged emissions. The delete via c2 removes the set {c1, c2, c3} in a single
    // store. Undo restores the three cues with one store each, giving 1 + 3 = 4. Redo removes them
    // again in one store, giving 5.
    load(waits(5), 0, {0, 1, 2});
    int stores = 0;
    QObject::connect(&hub(), &PlaylistManager::itemsChanged, [&] { ++stores; });
    controller().deleteItem(at(1).id);
    EXPECT_EQ(stores, 1);
    undo().undo();
    EXPECT_EQ(stores, 4);  // one store per restored cue
    undo().redo();
    EXPECT_EQ(stores, 5);
}

TEST_F(CueRemoval, ShowModeMatrix)
{
    // act performs the operation, and acts says whether it should change the list and register a
    // step while show mode is locked. The structural operations are expected to do nothing.
    // Property edits, the toggles and clearing cue actions still apply.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool acts;
    };
    const Case cases[] = {
        {"delete", [this] { controller().deleteItem(at(1).id); }, false},
        {"clear playlist", [this] { controller().clearPlaylist(); }, false},
        {"duplicate", [this] { controller().duplicateItem(at(1)); }, false},
        {"renumber", [this] { controller().renumberCues(QStringLiteral("Renumber Cues")); }, false},
        {"sort", [this] { controller().sortPlaylistByCueNumber(QStringLiteral("Sort")); }, false},
        {"replace", [this] { controller().setPlaylistItems(waits(1), QStringLiteral("Replace")); }, false},
        {"clear cue actions", [this] { controller().clearAllCueActions(); }, true},
        {"edit",
         [this] {
             auto c = at(1);
             c.volume = 1.0;
             controller().updateItem(c);
         },
         true},
        {"batch edit",
         [this] { controller().updateSelectedItems([](model::PlaylistItem& c) { c.volume = 1.0; }); }, true},
        {"toggle looping", [this] { controller().toggleSelectedLooping(); }, true},
        {"toggle linked", [this] { controller().toggleSelectedLinked(); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        undo().removeAllActions();
        auto cues = waits(3);
        std::swap(cues[0], cues[2]);  // out of order and misnumbered
        // Every cue starts linked, so the link toggle and clearing cue actions have something to
        // change under the lock.
        for (auto& c : cues)
            c.isLinked = true;
        load(cues, 0, {0});
        // The lock is set after load, so the list is stored before show mode locks.
        hub().setIsShowModeLocked(true);
        // A snapshot taken before the action, compared once the action and the turn end have run.
        const auto before = hub().items();
        k.act();
        endTurn();
        EXPECT_EQ(hub().items() != before, k.acts);
        EXPECT_EQ(undo().canUndo(), k.acts);
        // Unlocked again before the next row reloads its list.
        hub().setIsShowModeLocked(false);
    }
}

TEST_F(CueRemoval, ClearPlaylistEmptiesTheListEndsAllAndForgetsTheDocument)
{
    // Before clearing, c2 is previewed and {c2, c3} is the set. Clearing empties the list, preview
    // and selection, starts ending all playback, and clears the project URL once. Undo restores
    // the cues with c1 previewed and all three selected, which differs from the selection before
    // the clear. Redo empties the list again without a second URL clear.
    load(waits(3), 1, {1, 2});
    controller().clearPlaylist();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(selectedName(), std::nullopt);
    EXPECT_TRUE(hub().selectedItemIds().isEmpty());
    EXPECT_TRUE(machine().isEndingAll());
    EXPECT_EQ(projectFiles.projectURLClears, 1);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Clear Playlist"));

    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c1"));
    EXPECT_EQ(selectedNames(), list({"c1", "c2", "c3"}));
    EXPECT_EQ(projectFiles.projectURLClears, 1);  // the document location stays forgotten
    undo().redo();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Clear Playlist"));
    EXPECT_EQ(projectFiles.projectURLClears, 1);
}

TEST_F(CueRemoval, ClearingAnEmptyPlaylistRegistersNothingButStillEndsAll)
{
    // Even with no cues, end-all and the URL clear still happen; only the undo step is skipped.
    controller().clearPlaylist();
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(machine().isEndingAll());
    EXPECT_EQ(projectFiles.projectURLClears, 1);
}

TEST_F(CueRemoval, ClearAllCueActionsResetsTheNineFlagsAndTheJumpTarget)
{
    // The nine booleans and the jump target are set on every cue. The delay and volume values are
    // there to show that they survive the clear.
    auto cues = waits(3);
    for (auto& c : cues) {
        c.isLooping = c.isLinked = c.isLinkedUp = c.isLinkedToFirst = c.holdLastFrame = true;
        c.isMuted = c.pauseAtBeginning = c.timecodeTriggerEnabled = c.timecodeChaseEnabled = true;
        // Every cue, c1 included, jumps to c1's id. The id is assigned in the vector before load.
        c.jumpTargetID = cues[0].id;
        c.delayDuration = 2.0;
        c.volume = 40.0;
    }
    load(cues, 0, {0});
    // Auto play is switched on so the test can see the clear turn it off. Undo does not turn it
    // back on.
    engine().setIsAutoPlay(true);
    controller().clearAllCueActions();
    for (const auto& c : hub().items()) {
        EXPECT_FALSE(c.isLooping || c.isLinked || c.isLinkedUp || c.isLinkedToFirst || c.holdLastFrame);
        EXPECT_FALSE(c.isMuted || c.pauseAtBeginning || c.timecodeTriggerEnabled || c.timecodeChaseEnabled);
        EXPECT_FALSE(c.jumpTargetID);
        EXPECT_EQ(c.delayDuration, 2.0);
        EXPECT_EQ(c.volume, 40.0);
    }
    EXPECT_FALSE(engine().isAutoPlay());
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Clear All Cue Actions"));
    undo().undo();
    EXPECT_TRUE(at(2).isLooping && at(2).timecodeChaseEnabled);
    EXPECT_FALSE(engine().isAutoPlay());
    EXPECT_EQ(undo().redoActionName(), QStringLiteral("Clear All Cue Actions"));
    undo().redo();
    EXPECT_FALSE(at(2).isLooping);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Clear All Cue Actions"));
}

TEST_F(CueRemoval, ClearAllCueActionsOnAnEmptyListLeavesAutoPlayOn)
{
    // With no cues, nothing is cleared: auto play stays on and no step is registered.
    engine().setIsAutoPlay(true);
    controller().clearAllCueActions();
    endTurn();
    EXPECT_TRUE(engine().isAutoPlay());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CueRemoval, TheSelectedCopyFollowsClearAllCueActionsItsUndoAndRedo)
{
    // Regression: the selected copy kept the cleared settings, so the next
    // edit of the selected cue wrote them back into the list.
    auto cues = waits(2);
    // The test checks the hub's previewed copy (selectedItem), not just the list, across the
    // clear, its undo and its redo. The link toggle then acts on that copy, and the list must keep
    // looping and mute cleared.
    cues[0].isLooping = true;
    cues[0].isMuted = true;
    load(cues, 0, {0});
    controller().clearAllCueActions();
    endTurn();
    EXPECT_FALSE(hub().selectedItem()->isLooping);
    controller().toggleSelectedLinked();
    EXPECT_FALSE(at(0).isLooping);
    EXPECT_FALSE(at(0).isMuted);
    endTurn();

    undo().undo();  // the link toggle
    undo().undo();  // the clear
    EXPECT_TRUE(hub().selectedItem()->isLooping);
    undo().redo();
    EXPECT_FALSE(hub().selectedItem()->isLooping);
    EXPECT_FALSE(hub().selectedItem()->isMuted);
}

TEST_F(CueRemoval, TheCueOnAirKeepsItsCopyAfterClearAllCueActions)
{
    // Cue c2 is on air in buffer a. After the clear the buffer's copy still loops, while the
    // list's c2 is cleared.
    auto cues = waits(2);
    cues[1].isLooping = true;
    load(cues, 0, {0});
    engine().setCurrentProgramItem(ActiveBuffer::a, at(1));
    controller().clearAllCueActions();
    EXPECT_TRUE(engine().currentProgramItem(ActiveBuffer::a)->isLooping);
}

// ---- the hub's operations ----

TEST_F(CueRemoval, RemoveAndRestoreAreEachOthersUndo)
{
    // removeItems is called on the hub directly, with the caller's undo name. The preview stays on
    // c1. Undo puts c2 and c4 back in place, previews the lowest restored cue and reselects both.
    load(waits(4), 0, {0});
    hub().removeItems({at(1).id, at(3).id}, QStringLiteral("Remove"));
    EXPECT_EQ(names(), list({"c1", "c3"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c1"));
    endTurn();
    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3", "c4"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c2"));
    EXPECT_EQ(selectedNames(), list({"c2", "c4"}));
    undo().redo();
    EXPECT_EQ(names(), list({"c1", "c3"}));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Remove"));
}

TEST_F(CueRemoval, RemovingEveryCueLeavesNoSelectionAndRemovingNothingRegistersNothing)
{
    load(waits(2), 0, {0});
    // An id that matches no cue registers nothing. Removing every cue then leaves no preview and
    // an empty selection.
    hub().removeItems({QUuid::createUuid()}, QStringLiteral("Remove"));
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    hub().removeItems({at(0).id, at(1).id}, QStringLiteral("Remove"));
    EXPECT_EQ(selectedName(), std::nullopt);
    EXPECT_TRUE(hub().selectedItemIds().isEmpty());
}

TEST_F(CueRemoval, RestoreBeyondTheEndAppendsAndDoesNotLoadThePreview)
{
    // Restoring at index 9 in a two-cue list appends the cue at the end. The restored cue becomes
    // the selection, but previewPlayerChanged is never emitted.
    load(waits(2), 0, {0});
    auto extra = cue("x", model::MediaType::wait);
    int previewLoads = 0;
    QObject::connect(&engine(), &PlaybackEngine::previewPlayerChanged, [&] { ++previewLoads; });
    hub().restoreItems({RemovedCue{9, extra}}, QStringLiteral("Restore"));
    EXPECT_EQ(names(), list({"c1", "c2", "x"}));
    EXPECT_EQ(selectedName(), QStringLiteral("x"));
    EXPECT_EQ(previewLoads, 0);
}

TEST_F(CueRemoval, AReorderIsUndoneAndRedoneUnderItsName)
{
    load(waits(3), 0, {0});
    const auto before = hub().items();
    auto after = before;
    // Rotating by two moves c3 to the front, giving c3, c1, c2.
    std::rotate(after.begin(), after.begin() + 2, after.end());
    hub().setItems(after);
    // The hub has already stored the new order. This call only records the step, named "Reorder
    // Cues", whose undo and redo swap between the two lists.
    hub().registerReorderUndo(before, after);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Reorder Cues"));
    undo().undo();
    EXPECT_EQ(names(), list({"c1", "c2", "c3"}));
    undo().redo();
    EXPECT_EQ(names(), list({"c3", "c1", "c2"}));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Reorder Cues"));
}

}  // namespace
}  // namespace tv::playout::test
