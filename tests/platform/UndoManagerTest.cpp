/*
 * Tests UndoManager's grouping and its undo and redo stacks. The fixture records the state seen at
 * each didCloseGroup, the didUndo and didRedo signals, and a log of the closures that ran. The
 * first registration opens a group that stays open until queued meta-call events for the manager
 * are delivered, which endTurn forces. Closures made by logging can register their own inverse, so
 * running an undo fills the redo stack and running a redo fills the undo stack again. A death test
 * checks that an operation called from another thread ends the process.
 */
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using tv::platform::UndoManager;

namespace {

// What a didCloseGroup handler reads at the moment of the signal.
struct CloseSeen {
    int level;
    bool undoing;
    bool redoing;
    QString name;
    friend bool operator==(const CloseSeen&, const CloseSeen&) = default;
};

class UndoManagerTest : public ::testing::Test {
protected:
    UndoManagerTest()
    {
        // The handler reads the manager's state during the signal, so tests can see the level
        // already lowered and whether an undo or a redo is running.
        QObject::connect(&undo, &UndoManager::didCloseGroup, [this] {
            closes.push_back({undo.groupingLevel(), undo.isUndoing(), undo.isRedoing(), undo.undoActionName()});
        });
        QObject::connect(&undo, &UndoManager::didUndo, [this] { events.push_back("undo"); });
        QObject::connect(&undo, &UndoManager::didRedo, [this] { events.push_back("redo"); });
    }

    // The end of the current event-loop turn.
    void endTurn() { QCoreApplication::sendPostedEvents(&undo, QEvent::MetaCall); }

    // A closure that logs `tag` and registers `inverse` (when given) as its own undo.
    std::function<void()> logging(std::string tag, std::string inverse = {})
    {
        // tag and inverse are captured by value because the closure outlives the call. Registering
        // logging(inverse, tag) swaps the two, so "restore 100" registers "apply 50", whose run
        // registers "restore 100" again.
        return [this, tag, inverse] {
            log.push_back(tag);
            // With an empty inverse the closure only logs and registers nothing.
            if (!inverse.empty())
                undo.registerUndo(&target, logging(inverse, tag));
        };
    }

    UndoManager undo;
    QObject target;
    std::vector<std::string> log;
    std::vector<CloseSeen> closes;
    std::vector<std::string> events;
};

TEST_F(UndoManagerTest, RegistrationsOfOneTurnFormOneStepClosedAtTheTurnEnd)
{
    undo.setActionName(QStringLiteral("Delete 2 Cues"));  // named before the registration
    undo.registerUndo(&target, logging("a"));
    undo.registerUndo(&target, logging("b"));
    // The first registration opened the turn's group, and it stays at level 1 until the turn ends.
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(closes.empty());
    endTurn();
    EXPECT_EQ(undo.groupingLevel(), 0);
    // The close is seen at level 0, carrying the name set before the first registration.
    ASSERT_EQ(closes, (std::vector<CloseSeen>{{0, false, false, QStringLiteral("Delete 2 Cues")}}));
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));  // newest first
}

TEST_F(UndoManagerTest, ANameAloneIsNoStep)
{
    undo.setActionName(QStringLiteral("Clear Playlist"));
    // No registration was made, so the name alone opens no group and closes nothing.
    endTurn();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(closes.empty());
    // The name belonged to that turn only.
    undo.registerUndo(&target, logging("a"));
    endTurn();
    // The name set in the earlier turn does not carry over into this one.
    EXPECT_EQ(undo.undoActionName(), QString());
}

TEST_F(UndoManagerTest, AnExplicitGroupWithoutRegistrationIsDroppedSilently)
{
    undo.beginGrouping();
    undo.setActionName(QStringLiteral("Batch Edit (2 Cues)"));
    // A group that ends with nothing registered leaves no step and sends no close.
    undo.endGrouping();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(closes.empty());
}

TEST_F(UndoManagerTest, NestedGroupsFormOneStepAndSignalEachLevelAfterLowering)
{
    undo.beginGrouping();
    undo.setActionName(QStringLiteral("Outer"));
    undo.beginGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.registerUndo(&target, logging("inner"));
    undo.endGrouping();
    undo.registerUndo(&target, logging("outer"));
    undo.endGrouping();
    // Each endGrouping signals once: the inner close at level 1, then the outer at 0.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].level, 1);
    EXPECT_EQ(closes[1], (CloseSeen{0, false, false, QStringLiteral("Outer")}));
    EXPECT_EQ(undo.undoCount(), 1);
}

TEST_F(UndoManagerTest, AnExplicitGroupInsideTheTurnsGroupJoinsItsStep)
{
    undo.registerUndo(&target, logging("implicit"));
    undo.beginGrouping();
    undo.registerUndo(&target, logging("explicit"));
    undo.endGrouping();
    endTurn();
    // The explicit group nests inside the implicit one, so both registrations end up in a single
    // step.
    EXPECT_EQ(undo.undoCount(), 1);
}

TEST_F(UndoManagerTest, UndoRegistersTheRedoUnderTheSameNameAndRedoMirrorsIt)
{
    undo.setActionName(QStringLiteral("Edit Volume"));
    // The edit registers "restore 100", and running that registers "apply 50" as its redo.
    undo.registerUndo(&target, logging("restore 100", "apply 50"));
    endTurn();
    // The closes from the edit's turn are cleared, so the counts below cover only undo and redo.
    closes.clear();

    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"restore 100"}));
    // What undo registers goes onto the redo stack, leaving nothing to undo.
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Edit Volume"));
    // The close of undo's own group is seen while undoing, then didUndo.
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].level, 0);
    EXPECT_TRUE(closes[0].undoing);
    EXPECT_EQ(events, (std::vector<std::string>{"undo"}));
    EXPECT_FALSE(undo.isUndoing());

    undo.redo();
    EXPECT_EQ(log, (std::vector<std::string>{"restore 100", "apply 50"}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Volume"));
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_TRUE(closes[1].redoing);
    EXPECT_EQ(events, (std::vector<std::string>{"undo", "redo"}));

    // Any number of times.
    undo.undo();
    undo.redo();
    // Each undo or redo runs one closure, so two more runs make four entries.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(undo.canUndo());
}

TEST_F(UndoManagerTest, AnUndoThatRegistersNothingStillLeavesANamedRedoStep)
{
    undo.setActionName(QStringLiteral("Reorder Cues"));
    undo.registerUndo(&target, logging("no inverse"));
    endTurn();
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Reorder Cues"));
    EXPECT_EQ(closes.size(), 2u);  // the edit's and undo's own group
}

TEST_F(UndoManagerTest, AClosureWhoseTargetIsGoneDoesNothing)
{
    auto shortLived = std::make_unique<QObject>();
    // The target is destroyed before the undo, so this closure is skipped and the other one still
    // runs.
    undo.registerUndo(shortLived.get(), logging("gone"));
    undo.registerUndo(&target, logging("kept"));
    endTurn();
    shortLived.reset();
    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

TEST_F(UndoManagerTest, ARegistrationOutsideUndoAndRedoClearsTheRedoSteps)
{
    undo.registerUndo(&target, logging("first", "again"));
    endTurn();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    undo.registerUndo(&target, logging("second"));
    // A new registration made outside undo and redo empties the redo stack.
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, UndoFirstClosesTheGroupTheTurnLeftOpen)
{
    undo.registerUndo(&target, logging("earlier"));
    endTurn();
    undo.setActionName(QStringLiteral("Edit Cue Name"));
    undo.registerUndo(&target, logging("this turn"));
    // The group left open in this turn already counts as the step to undo, under the new name.
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Edit Cue Name"));
    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"this turn"}));
    // The undo closed the open group and undid it, leaving only the earlier step.
    EXPECT_EQ(undo.undoCount(), 1);
    endTurn();  // nothing left to close
    EXPECT_EQ(undo.undoCount(), 1);
}

TEST_F(UndoManagerTest, RemoveAllActionsForgetsEverything)
{
    undo.registerUndo(&target, logging("a", "b"));
    endTurn();
    undo.undo();
    undo.registerUndo(&target, logging("c"));
    // Clearing also drops the open group, so the level is 0 and the later turn end has nothing to
    // close.
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.groupingLevel(), 0);
    endTurn();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerDeathTest, AnOperationFromAnotherThreadStopsTheProcess)
{
    // The threadsafe style runs the death test in a fresh process, so starting a thread inside the
    // statement is allowed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UndoManager undo;
    EXPECT_DEATH(
        {
            std::thread other([&undo] { undo.undo(); });
            other.join();
        },
        "undo must be called on MainActor");
}

}  // namespace
