// The undo history: its rows in time order with the current position, and
// clicks that jump back and forward on the hub's own undo history; the FPS
// badge shows only with the output open and "Show FPS" on.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "ui/monitors/OutputFPSBadge.h"
#include "ui/monitors/UndoHistoryRules.h"
#include "ui/monitors/UndoHistoryView.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using undo_history::HistoryRowModel;

// historyRows takes the undo stack oldest first and the redo stack with its next redo last. It
// yields an "Opened Project" row, then one row per undo entry with the newest one current, then
// the redo rows with the next redo first.
TEST(UndoHistoryRules, RowsInTimeOrderWithTheCurrentPosition)
{
    // Two undo entries and two redo entries give 1 + 2 + 2 = 5 rows.
    const auto rows = undo_history::historyRows({u"A"_s, u"A"_s}, {u"C"_s, u"B"_s});
    ASSERT_EQ(rows.size(), 5U);
    // The index field is the row's position in its own stack: -1 for the opened-project row, 0 and
    // 1 for undo entries, and 1 for "B" because "B" sits last in the redo stack.
    const struct {
        const char* id;
        const char* title;
        bool active, future;
        HistoryRowModel::Jump jump;
        qsizetype index;
    } expected[] = {
        {"-1", "Opened Project", false, false, HistoryRowModel::Jump::undoTo, -1},
        {"0", "A", false, false, HistoryRowModel::Jump::undoTo, 0},
        {"1", "A", true, false, HistoryRowModel::Jump::none, 0},  // same names, distinct rows
        {"redo-1", "B", false, true, HistoryRowModel::Jump::redoTo, 1},  // the next redo first
        {"redo-0", "C", false, true, HistoryRowModel::Jump::redoTo, 0},
    };
    // Streaming i into each failure names the row that differs.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].identifier, QString::fromLatin1(expected[i].id)) << i;
        EXPECT_EQ(rows[i].title, QString::fromLatin1(expected[i].title)) << i;
        EXPECT_EQ(rows[i].isActive, expected[i].active) << i;
        EXPECT_EQ(rows[i].isFuture, expected[i].future) << i;
        EXPECT_EQ(rows[i].jump, expected[i].jump) << i;
        EXPECT_EQ(rows[i].index, expected[i].index) << i;
    }
    // With both stacks empty only the opened-project row is left, and it is the current position.
    const auto empty = undo_history::historyRows({}, {});
    ASSERT_EQ(empty.size(), 1U);
    EXPECT_TRUE(empty[0].isActive);
    EXPECT_EQ(empty[0].jump, HistoryRowModel::Jump::none) << "nothing to undo: the click does nothing";
}

// Builds a settings manager and a UI state controller over one temporary defaults store and the
// fixture's error manager, then gathers them with the hub into the services the views take.
class UndoHistory : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // Widgets need an X display, so without DISPLAY the test is skipped before anything is
        // built.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
    }
    void TearDown() override { destroyHub(); }

    // Three rounds of a zero wait plus event processing let queued signals, and work those signals
    // queue in turn, reach the view.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(0);
            QCoreApplication::processEvents();
        }
    }

    // Reads the text of each row button in the view's order, so a test can compare the rows it
    // sees.
    QStringList titles(UndoHistoryView& view)
    {
        QStringList names;
        for (QAbstractButton* row : view.rowButtons())
            names << row->text();
        return names;
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    PanelServices services;
};

TEST_F(UndoHistory, ClicksJumpBackAndForward)
{
    // Three five-second image cues give three items to remove.
    show({playout::test::cue("A", model::MediaType::image, 5), playout::test::cue("B", model::MediaType::image, 5),
          playout::test::cue("C", model::MediaType::image, 5)});
    settle();
    // Clearing the undo history makes the removals below its only entries.
    hub().clearUndoHistory();
    for (const char* name : {"A", "B", "C"}) {
        // Each pass removes the current first item and names the undo entry after the loop's
        // letter, so the undo stack becomes A, B, C.
        hub().removeItems({hub().items().front().id}, QString::fromLatin1(name));
        settle();
    }
    ASSERT_EQ(hub().undoStack(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    UndoHistoryView view(services);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The view lists the opened project, then each undo entry oldest first.
    EXPECT_EQ(titles(view), (QStringList{u"Opened Project"_s, u"A"_s, u"B"_s, u"C"_s}));

    // Clicking row 1 ("A") undoes C and B in one jump.
    QTest::mouseClick(view.rowButtons().at(1), Qt::LeftButton);  // A
    settle();
    EXPECT_EQ(hub().undoStack(), QStringList{u"A"_s}) << "two steps undone";
    // The titles do not change: B and C now come from the redo stack. Row 2 is "B", the next redo.
    EXPECT_EQ(titles(view), (QStringList{u"Opened Project"_s, u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(view.rowButtons().at(2)->objectName(), u"redo-1"_s);

    QTest::mouseClick(view.rowButtons().at(2), Qt::LeftButton);  // B: one redo
    settle();
    EXPECT_EQ(hub().undoStack(), (QStringList{u"A"_s, u"B"_s}));
    // Row 0 undoes every entry, so all three removed items come back.
    QTest::mouseClick(view.rowButtons().at(0), Qt::LeftButton);  // the opened project
    settle();
    EXPECT_TRUE(hub().undoStack().isEmpty());
    EXPECT_EQ(hub().items().size(), 3U);
    // Row 3 is "C", the oldest redo entry, so one click redoes both B and C.
    QTest::mouseClick(view.rowButtons().at(3), Qt::LeftButton);  // C: both redone
    settle();
    EXPECT_EQ(hub().undoStack(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_TRUE(hub().redoStack().isEmpty());
}

// The badge shows only when "Show FPS" is on and the project output is active. Each check is made
// right after one of the two changes, and the badge hides again when "Show FPS" is turned off.
TEST_F(UndoHistory, TheFpsBadgeNeedsTheOutputOpenAndShowFps)
{
    QWidget host;
    OutputFPSBadge badge(services, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(badge.isVisible());
    state->setShowFPS(true);
    EXPECT_FALSE(badge.isVisible()) << "outputs closed";
    hub().setIsProjectOutputActive(true);
    EXPECT_TRUE(badge.isVisible());
    // No rate has been measured yet, so the badge reads "-- FPS".
    EXPECT_EQ(badge.texts(), std::vector<QString>{u"-- FPS"_s});
    state->setMainOutputFPS(59.5);
    state->setDisplayRefreshRateHz(60);
    // A rate of 59.5 is shown rounded to 60. With a 60 Hz display the badge adds a VSync line, and
    // its third text is empty.
    EXPECT_EQ(badge.texts(), (std::vector<QString>{u"Out: 60 FPS"_s, u"(60Hz VSync)"_s, QString()}));
    state->setShowFPS(false);
    EXPECT_FALSE(badge.isVisible());
}

}  // namespace
}  // namespace tv::ui
