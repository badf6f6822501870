// Duplicating a cue, the link and loop toggles, renumbering, sorting and
// replacing the whole list, with their undo and redo.

#include "CueListFixture.h"

#include "playout/PlaylistService.h"

namespace tv::playout::test {
namespace {

// CueOrder adds helpers for tests whose cues carry arbitrary cue numbers instead of the 1...n that
// waits() gives.
class CueOrder : public CueListFixture {
protected:
    // Collects the cueID of every list cue in list order, so the result of a sort or renumber can
    // be compared as one string list. The const_cast is needed because hub() is non-const, as in
    // the fixture's constHub.
    QStringList numbers() const
    {
        QStringList out;
        for (const auto& c : const_cast<CueOrder*>(this)->hub().items())
            out << c.cueID;
        return out;
    }
    // Builds wait cues named n1, n2, ... with the given cueIDs in the given order. For example,
    // {"2", "1"} gives n1 numbered 2 and n2 numbered 1. It then loads them with the first cue
    // previewed and as the only selection member. Each call replaces the whole list, so a test can
    // call it again partway through.
    void numbered(std::initializer_list<const char*> cueIDs)
    {
        std::vector<model::PlaylistItem> list;
        int n = 0;
        for (const char* id : cueIDs) {
            auto c = cue("", model::MediaType::wait, 5.0);
            c.name = QStringLiteral("n%1").arg(++n);
            c.cueID = QString::fromUtf8(id);
            list.push_back(c);
        }
        load(list, 0, {0});
    }
};

// Turns C string literals into a QStringList so that expectations compare directly against
// names(), numbers() and selectedNames().
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

// The copy goes right after its source, at position 2, with a fresh id. The undo step is named
// after that position counted from 1, so it reads "Duplicate Cue 3". The copy becomes both the
// preview and the only selection member.
TEST_F(CueOrder, DuplicateInsertsANamedNumberedCopyAfterTheSourceAndSelectsIt)
{
    auto cues = waits(5);
    cues[1].name = QStringLiteral("Walk-in");
    load(cues, 0, {0});
    // The copy's cueID comes from projectFiles rather than from the source's number, so the test
    // expects this exact value.
    projectFiles.scriptedCueNumber = QStringLiteral("6");
    controller().duplicateItem(at(1));
    ASSERT_EQ(names(), texts({"c1", "Walk-in", "Walk-in - Copy", "c3", "c4", "c5"}));
    EXPECT_EQ(at(2).cueID, QStringLiteral("6"));
    EXPECT_NE(at(2).id, at(1).id);
    EXPECT_EQ(selectedName(), QStringLiteral("Walk-in - Copy"));
    EXPECT_EQ(selectedNames(), texts({"Walk-in - Copy"}));
    // The undo name is read only after endTurn, because the turn's undo group closes there.
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Duplicate Cue 3"));

    // Kept so the test can check that redo brings back the very same copy, id included, instead of
    // duplicating again.
    const QUuid copyID = at(2).id;
    undo().undo();
    EXPECT_EQ(names(), texts({"c1", "Walk-in", "c3", "c4", "c5"}));
    EXPECT_EQ(selectedName(), QStringLiteral("c1"));  // not back to the source
    EXPECT_EQ(undo().redoActionName(), QStringLiteral("Duplicate Cue 3"));
    undo().redo();
    EXPECT_EQ(at(2).id, copyID);
    EXPECT_EQ(at(2).cueID, QStringLiteral("6"));
    EXPECT_EQ(selectedName(), QStringLiteral("Walk-in - Copy"));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Duplicate Cue 3"));
}

// duplicateItem copies the value it is passed, not the stored cue. The edited volume shows up in
// the copy, and " - Copy" is appended even when the name already ends with it.
TEST_F(CueOrder, DuplicateCopiesTheValuePassedInAndAppendsTheSuffixAgain)
{
    load(waits(2), 0, {0});
    auto passed = at(0);
    passed.name = QStringLiteral("x - Copy");
    passed.volume = 30.0;
    controller().duplicateItem(passed);
    EXPECT_EQ(at(1).name, QStringLiteral("x - Copy - Copy"));
    EXPECT_EQ(at(1).volume, 30.0);
}

// A cue whose id is not in the list is ignored: nothing is inserted and, even after the turn ends,
// no undo step exists.
TEST_F(CueOrder, DuplicateOfACueNotInTheListChangesNothing)
{
    load(waits(2), 0, {0});
    controller().duplicateItem(cue("stranger", model::MediaType::wait));
    endTurn();
    EXPECT_EQ(names().size(), 2);
    EXPECT_FALSE(undo().canUndo());
}

// One LinkToggle row holds the first cue's five link-related flags before the toggle, their
// expected values after it, and the expected undo step name.
struct ToggleCase {
    const char* what;
    bool linked, up, first, hold, looping;
    bool expectLinked, expectUp, expectFirst, expectHold, expectLooping;
    QString expectName;
};

// The rows show the rule. If any of linked, linked-up, linked-to-first or hold is set, all of them
// go off. Otherwise isLinked turns on and looping turns off. When looping also changes, two kinds
// of property change, so the step gets the generic "Edit Cue Properties".
TEST_F(CueOrder, LinkToggle)
{
    const ToggleCase cases[] = {
        {"on from nothing", false, false, false, false, false, true, false, false, false, false,
         QStringLiteral("Edit Link Settings")},
        {"only hold: all off", false, false, false, true, false, false, false, false, false, false,
         QStringLiteral("Edit Link Settings")},
        {"on from looping: both change", false, false, false, false, true, true, false, false, false, false,
         QStringLiteral("Edit Cue Properties")},
        {"off from previous", false, true, false, false, false, false, false, false, false, false,
         QStringLiteral("Edit Link Settings")},
    };
    for (const ToggleCase& k : cases) {
        SCOPED_TRACE(k.what);
        // The undo stack is emptied for each row so that undoActionName reflects only this row's
        // toggle.
        undo().removeAllActions();
        auto cues = waits(3);
        auto& c = cues[0];
        c.isLinked = k.linked;
        c.isLinkedUp = k.up;
        c.isLinkedToFirst = k.first;
        c.holdLastFrame = k.hold;
        c.isLooping = k.looping;
        // Cue 0 is previewed, and cues 0 and 1 form the multiple selection. Only the previewed cue
        // is toggled.
        load(cues, 0, {0, 1});
        controller().toggleSelectedLinked();
        EXPECT_EQ(at(0).isLinked, k.expectLinked);
        EXPECT_EQ(at(0).isLinkedUp, k.expectUp);
        EXPECT_EQ(at(0).isLinkedToFirst, k.expectFirst);
        EXPECT_EQ(at(0).holdLastFrame, k.expectHold);
        EXPECT_EQ(at(0).isLooping, k.expectLooping);
        EXPECT_FALSE(at(1).isLinked);  // the multiple selection is not touched
        endTurn();
        EXPECT_EQ(undo().undoActionName(), k.expectName);
    }
}

TEST_F(CueOrder, LoopToggle)
{
    // Turning looping on from a linked cue also clears isLinked. Two properties change, so the
    // step is named "Edit Cue Properties". Turning looping off changes only looping and is named
    // "Edit Looping".
    auto cues = waits(2);
    cues[0].isLinked = true;
    load(cues, 0, {0});
    controller().toggleSelectedLooping();
    EXPECT_TRUE(at(0).isLooping);
    EXPECT_FALSE(at(0).isLinked);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Cue Properties"));
    controller().toggleSelectedLooping();
    EXPECT_FALSE(at(0).isLooping);
    EXPECT_FALSE(at(0).isLinked);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Looping"));
}

TEST_F(CueOrder, TogglesWithoutASelectedCueDoNothing)
{
    // With no previewed cue, both toggles do nothing even though a multiple selection exists, and
    // no undo step is registered.
    load(waits(2), std::nullopt, {0, 1});
    controller().toggleSelectedLinked();
    controller().toggleSelectedLooping();
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(at(0).isLinked || at(0).isLooping);
}

// Renumbering gives numbers 1..n by position, so here 4 and 7 become 3 and 4. The previewed copy
// (at(3)) must show its new number "4", and the multiple selection survives. Renumbering an
// already sequential list adds no step, so undoCount stays 1.
TEST_F(CueOrder, RenumberGivesPositionsOnceAndKeepsTheSelectedCopyCurrent)
{
    numbered({"1", "2", "4", "7"});
    controller().selectItem(at(3));
    // selectItem replaces the selection, so the two-member set is made again after it.
    hub().setSelectedItemIds({at(1).id, at(3).id});
    controller().renumberCues(QStringLiteral("Renumber Cues"));
    EXPECT_EQ(numbers(), texts({"1", "2", "3", "4"}));
    EXPECT_EQ(hub().selectedItem()->cueID, QStringLiteral("4"));
    EXPECT_EQ(selectedNames(), texts({"n2", "n4"}));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Renumber Cues"));
    EXPECT_EQ(undo().undoCount(), 1);
    controller().renumberCues(QStringLiteral("Renumber Cues"));
    endTurn();
    EXPECT_EQ(undo().undoCount(), 1);
}

TEST_F(CueOrder, RenumberIncludesAGroupCueAtTheTop)
{
    // A group cue is numbered like any other cue: its "A" becomes "1", and the two waits follow as
    // 2 and 3. load() with no further arguments clears the preview.
    auto cues = waits(2);
    auto group = cue("g", model::MediaType::group);
    group.cueID = QStringLiteral("A");
    cues.insert(cues.begin(), group);
    load(cues);
    controller().renumberCues(QStringLiteral("Renumber Cues"));
    EXPECT_EQ(numbers(), texts({"1", "2", "3"}));
}

TEST_F(CueOrder, SortOrdersHierarchicalNumbersAndUndoRedoKeepItsName)
{
    // The sort compares hierarchical numbers part by part as numbers. So 1.10 follows 1.2, since
    // 10 > 2, and the non-numeric "intro" goes last. Undo restores the original order, and both
    // directions keep the name passed in.
    numbered({"2", "intro", "1.10", "1.2", "1", "1.1"});
    controller().sortPlaylistByCueNumber(QStringLiteral("Sort Playlist by Cue Number"));
    EXPECT_EQ(numbers(), texts({"1", "1.1", "1.2", "1.10", "2", "intro"}));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Sort Playlist by Cue Number"));
    undo().undo();
    EXPECT_EQ(numbers(), texts({"2", "intro", "1.10", "1.2", "1", "1.1"}));
    EXPECT_EQ(undo().redoActionName(), QStringLiteral("Sort Playlist by Cue Number"));
    undo().redo();
    EXPECT_EQ(numbers(), texts({"1", "1.1", "1.2", "1.10", "2", "intro"}));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Sort Playlist by Cue Number"));
}

TEST_F(CueOrder, SortingAnOrderedListOrOneCueRegistersNothing)
{
    // Neither the already ordered list nor the one-cue list registers a step. The second
    // numbered() call replaces the first list before its sort.
    numbered({"1", "2"});
    controller().sortPlaylistByCueNumber(QStringLiteral("Sort"));
    numbered({"5"});
    controller().sortPlaylistByCueNumber(QStringLiteral("Sort"));
    endTurn();
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CueOrder, UndoAndRedoOfASortChangeNothingWhileShowModeIsLocked)
{
    numbered({"2", "1"});
    controller().sortPlaylistByCueNumber(QStringLiteral("Sort"));
    endTurn();
    hub().setIsShowModeLocked(true);
    // While show mode is locked, this undo leaves the list sorted, yet the step is used up.
    undo().undo();
    EXPECT_EQ(numbers(), texts({"1", "2"}));
    hub().setIsShowModeLocked(false);
    undo().redo();  // the redo step is empty: nothing comes back
    EXPECT_EQ(numbers(), texts({"1", "2"}));

    // In the second half, the renumber is undone while unlocked, so the numbers return to 2, 1.
    // The redo under the lock must then leave them there.
    numbered({"2", "1"});
    undo().removeAllActions();
    controller().renumberCues(QStringLiteral("Renumber Cues"));
    endTurn();
    undo().undo();
    hub().setIsShowModeLocked(true);
    undo().redo();
    EXPECT_EQ(numbers(), texts({"2", "1"}));
}

TEST_F(CueOrder, ReplacingWithAnUnchangedListStillAddsAStep)
{
    load(waits(2), 0, {0});
    // Counts objectWillChange emissions across the replace and the turn end.
    int announcements = 0;
    QObject::connect(&hub(), &PlaylistManager::objectWillChange, [&] { ++announcements; });
    // The list is replaced by itself, yet a "Replace" step is still expected.
    controller().setPlaylistItems(hub().items(), QStringLiteral("Replace"));
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Replace"));
    EXPECT_GE(announcements, 2);  // the store's and the closing announcement
}

// ---- undo step names ----

TEST(PlaylistServiceNames, OneNamePerKindOfChange)
{
    using Edit = std::function<void(model::PlaylistItem&)>;
    // Each row edits a copy of one video cue. undoActionName(before, after) names the step by
    // which fields differ. No difference, or a url change, falls back to "Edit Cue". Name, cueID
    // and comment share "Edit Cue Name". In and out points share one name. Delay, jump target and
    // pause at beginning count as link settings. Changes in two groups (volume and looping) give
    // "Edit Cue Properties".
    struct Case {
        const char* expect;
        Edit edit;
    };
    // Created once, outside the table, so the jump-target row's lambda captures a fixed id by
    // value.
    const QUuid other = QUuid::createUuid();
    const Case cases[] = {
        {"Edit Cue", [](model::PlaylistItem&) {}},
        {"Edit Cue", [](model::PlaylistItem& c) { c.url = QUrl::fromLocalFile(QStringLiteral("/x.mov")); }},
        {"Edit Cue Name", [](model::PlaylistItem& c) { c.name = QStringLiteral("n"); }},
        {"Edit Cue Name", [](model::PlaylistItem& c) { c.cueID = QStringLiteral("9"); }},
        {"Edit Cue Name", [](model::PlaylistItem& c) { c.comment = QStringLiteral("note"); }},
        {"Edit Volume", [](model::PlaylistItem& c) { c.volume = 50.0; }},
        {"Mute Cue", [](model::PlaylistItem& c) { c.isMuted = true; }},
        {"Edit Playback Speed", [](model::PlaylistItem& c) { c.playbackSpeed = 2.0; }},
        {"Edit In/Out Points", [](model::PlaylistItem& c) { c.outPoint = 3.0; }},
        {"Edit In/Out Points", [](model::PlaylistItem& c) { c.inPoint = 1.0; }},
        {"Edit Fade Duration", [](model::PlaylistItem& c) { c.fadeOutDuration = 1.0; }},
        {"Edit Looping", [](model::PlaylistItem& c) { c.isLooping = true; }},
        {"Edit Link Settings", [](model::PlaylistItem& c) { c.delayDuration = 1.0; }},
        {"Edit Link Settings", [other](model::PlaylistItem& c) { c.jumpTargetID = other; }},
        {"Edit Link Settings", [](model::PlaylistItem& c) { c.pauseAtBeginning = true; }},
        {"Edit Audio EQ", [](model::PlaylistItem& c) { c.eqBands[3] = 2.0F; }},
        {"Edit Video Adjustments", [](model::PlaylistItem& c) { c.customScaleY = 2.0; }},
        {"Edit Cue Color", [](model::PlaylistItem& c) { c.cueColor = model::CueColor::red; }},
        {"Edit Target Output", [](model::PlaylistItem& c) { c.targetOutputIndex = 2; }},
        {"Edit Cue Properties", [](model::PlaylistItem& c) {
             c.volume = 50.0;
             c.isLooping = true;
         }},
    };
    const auto before = cue("a", model::MediaType::video);
    for (const Case& k : cases) {
        // Each row starts from a fresh copy of before, so edits from earlier rows never combine.
        auto after = before;
        k.edit(after);
        EXPECT_EQ(PlaylistService::undoActionName(before, after), QString::fromUtf8(k.expect)) << k.expect;
    }
    // Mute naming depends on direction: going from muted back to unmuted is named "Unmute Cue".
    auto muted = before;
    muted.isMuted = true;
    EXPECT_EQ(PlaylistService::undoActionName(muted, before), QStringLiteral("Unmute Cue"));
}

}  // namespace
}  // namespace tv::playout::test
