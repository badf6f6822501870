// The hub's mirrored undo history: what is listed, how undo and redo move
// names between the stacks, the jumps and clearing.

#include "PlayoutFixture.h"

#include "platform/UndoManager.h"

namespace tv::playout::test {
namespace {

// Drives the hub's undo manager directly and checks the name lists the hub keeps beside it.
class UndoHistoryTest : public PlayoutFixture {
protected:
    platform::UndoManager& undo() { return hub().undoManager(); }

    // One named step whose undo registers its own redo (and so on).
    void addStep(const QString& name)
    {
        // The name is set before the undo is registered, so the step that settle closes carries
        // it.
        undo().setActionName(name);
        registerFlip();
        settle();
    }
    // Each run of the action counts one flip and registers its own inverse. A step thus stays
    // undoable and redoable any number of times, and flips counts how many steps an undo or redo
    // jump actually ran.
    void registerFlip()
    {
        undo().registerUndo(&hub(), [this] {
            ++flips;
            registerFlip();
        });
    }
    // The group closes at the end of the turn; the recorder runs a turn later.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            tv::test::pumpEvents();
    }
    // Each of the hub's lists must hold one name per step the manager holds.
    void expectMirrorsTheUndoManager()
    {
        EXPECT_EQ(hub().undoStack().size(), undo().undoCount());
        EXPECT_EQ(hub().redoStack().size(), undo().redoCount());
    }

    int flips = 0;
};

TEST_F(UndoHistoryTest, ClosedStepsAreListedOldestFirstWithUnnamedOnesAsAction)
{
    addStep(QStringLiteral("Add Cue"));
    // An empty name is listed as "Action".
    addStep(QString());
    EXPECT_EQ(hub().undoStack(), (QStringList{"Add Cue", "Action"}));
    EXPECT_TRUE(hub().redoStack().isEmpty());
}

TEST_F(UndoHistoryTest, ClosingANestedGroupAddsNothing)
{
    // Only the outermost group closes a step; the inner group's registration joins the outer one.
    undo().beginGrouping();
    undo().setActionName(QStringLiteral("Outer"));
    registerFlip();
    undo().beginGrouping();
    registerFlip();
    undo().endGrouping();
    undo().endGrouping();
    settle();
    EXPECT_EQ(hub().undoStack(), QStringList{"Outer"});
}

TEST_F(UndoHistoryTest, UndoAndRedoMoveTheNewestNameAcross)
{
    addStep(QStringLiteral("One"));
    addStep(QStringLiteral("Two"));
    undo().undo();
    settle();
    EXPECT_EQ(hub().undoStack(), QStringList{"One"});
    EXPECT_EQ(hub().redoStack(), QStringList{"Two"});
    undo().redo();
    settle();
    EXPECT_EQ(hub().undoStack(), (QStringList{"One", "Two"}));
    EXPECT_TRUE(hub().redoStack().isEmpty());
    expectMirrorsTheUndoManager();
}

TEST_F(UndoHistoryTest, ANewStepEmptiesTheRedoList)
{
    addStep(QStringLiteral("One"));
    undo().undo();
    settle();
    // A new step after an undo drops "One" from the redo list, leaving "Two" alone on the undo
    // list.
    addStep(QStringLiteral("Two"));
    EXPECT_EQ(hub().undoStack(), QStringList{"Two"});
    EXPECT_TRUE(hub().redoStack().isEmpty());
    expectMirrorsTheUndoManager();
}

TEST_F(UndoHistoryTest, UndoJumpsUndoDownToTheGivenEntry)
{
    struct Case {
        qsizetype index;
        int undone;
    };
    // Index -1 undoes all three steps and index 0 undoes C and B, leaving A. Index 2, the newest
    // entry C, undoes nothing, and -2 and 3 lie outside the list and undo nothing.
    for (const Case c : {Case{-1, 3}, Case{0, 2}, Case{2, 0}, Case{-2, 0}, Case{3, 0}}) {
        hub().clearUndoHistory();
        for (const char* name : {"A", "B", "C"})
            addStep(QString::fromLatin1(name));
        // Reset after the steps are built, so only the jump's undos are counted.
        flips = 0;
        hub().undoToHistoryIndex(c.index);
        settle();
        EXPECT_EQ(flips, c.undone) << "index " << c.index;
        EXPECT_EQ(hub().undoStack().size(), 3 - c.undone) << "index " << c.index;
        expectMirrorsTheUndoManager();
    }
}

TEST_F(UndoHistoryTest, RedoJumpsRedoFromTheNewestDownToTheGivenEntry)
{
    struct Case {
        qsizetype index;
        int redone;
    };
    // The redo list reads ["B","A"], and its last entry is the next to redo. Index 0 redoes A then
    // B, index 1 redoes A only, and 2 and -1 redo nothing.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{-1, 0}}) {
        hub().clearUndoHistory();
        for (const char* name : {"A", "B"})
            addStep(QString::fromLatin1(name));
        hub().undoToHistoryIndex(-1);
        settle();
        ASSERT_EQ(hub().redoStack(), (QStringList{"B", "A"}));
        flips = 0;
        hub().redoToHistoryIndex(c.index);
        settle();
        EXPECT_EQ(flips, c.redone) << "index " << c.index;
        expectMirrorsTheUndoManager();
    }
}

TEST_F(UndoHistoryTest, ClearingEmptiesBothListsAndTheUndoManager)
{
    addStep(QStringLiteral("One"));
    addStep(QStringLiteral("Two"));
    undo().undo();
    settle();
    // Clearing must also empty a redo list that still holds "Two".
    hub().clearUndoHistory();
    EXPECT_TRUE(hub().undoStack().isEmpty());
    EXPECT_TRUE(hub().redoStack().isEmpty());
    EXPECT_FALSE(undo().canUndo());
    EXPECT_FALSE(undo().canRedo());
}

TEST_F(UndoHistoryTest, RemovalRestoreAndReorderAreListedUnderTheirNames)
{
    const std::vector<model::PlaylistItem> items{cue("A", model::MediaType::wait, 5.0),
                                                 cue("B", model::MediaType::wait, 5.0),
                                                 cue("C", model::MediaType::wait, 5.0)};
    hub().setItems(items);
    // The name given here is the one the removal's step is listed under.
    hub().removeItems({items[1].id}, QStringLiteral("Delete Cue"));
    settle();
    const std::vector<model::PlaylistItem> reordered{hub().items()[1], hub().items()[0]};
    const std::vector<model::PlaylistItem> before = hub().items();
    // before is taken ahead of setItems, so the reorder's undo step holds both orders.
    hub().setItems(reordered);
    hub().registerReorderUndo(before, reordered);
    settle();
    ASSERT_EQ(hub().undoStack().size(), 2);
    EXPECT_EQ(hub().undoStack()[0], "Delete Cue");
    // Undoing both steps brings the deleted cue back, giving 3 items. Redo to index 0 then
    // reapplies only "Delete Cue", the oldest step, and leaves the reorder on the redo list.
    hub().undoToHistoryIndex(-1);
    settle();
    EXPECT_EQ(hub().items().size(), 3u);
    EXPECT_EQ(hub().redoStack().last(), "Delete Cue");
    hub().redoToHistoryIndex(0);
    settle();
    EXPECT_EQ(hub().items().size(), 2u);
    EXPECT_EQ(hub().undoStack().first(), "Delete Cue");
    expectMirrorsTheUndoManager();
}

// Under the sanitizers: a recorder queued for a hub that is gone touched freed memory.
TEST_F(UndoHistoryTest, RecordersQueuedBeforeTheHubWentDoNothing)
{
    // A hub of the test's own, with a step registered and its recorder still queued.
    auto hub = std::make_unique<PlaylistManager>(services());
    hub->undoManager().setActionName(QStringLiteral("One"));
    hub->undoManager().registerUndo(hub.get(), [] {});
    // There is no expectation: the check is that settle, which runs the events queued while the
    // hub lived, still completes after the hub is destroyed.
    hub.reset();
    settle();
}

}  // namespace
}  // namespace tv::playout::test
