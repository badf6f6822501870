// The cue list on the playout tests' hub: rows and their colours grabbed
// and probed, clicks and the row buttons through QTest, the row menu, the
// row drag (drag events sent to the list, the end of the drag called on its
// controller, as a returning QDrag::exec would) with undo and redo, and the
// file drop's overlay and refusal.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorLogEntry.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "support/TestSupport.h"
#include "ui/common/ThemeColors.h"
#include "ui/playlist/CueRowDelegate.h"
#include "ui/playlist/CueRowLayout.h"
#include "ui/playlist/PlaylistDragController.h"
#include "ui/playlist/PlaylistListModel.h"
#include "ui/playlist/PlaylistRules.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/playlist/PlaylistViewModel.h"

#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using model::MediaType;
using model::PlaylistItem;
using playout::test::cue;

class PlaylistViewTest : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // The tests grab pixels and send real mouse events, so they need an X display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        fakeSelection = false;  // the hub's own controller selects
        // Settings and UI state read the fixture's temporary defaults store and report to its
        // error manager. PanelServices hands both to each view built later, together with the hub.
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
        services.defaults = store.get();
    }
    void TearDown() override
    {
        // The view is dropped before the hub, because its services still point at the hub.
        view.reset();
        destroyHub();
    }

    // Loads the cues into the hub, optionally selecting one, then builds and shows a view. It
    // waits for the window to be exposed so grabs and clicks hit drawn pixels. syncNow pulls hub
    // state into the list model without waiting for an event.
    void makeView(std::vector<PlaylistItem> items, std::optional<size_t> selected = std::nullopt)
    {
        show(items, selected);
        view = std::make_unique<PlaylistView>(services);
        view->resize(1000, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->syncNow();
    }

    // The turn's end closes the undo group, which the hub's history mirrors.
    void settle()
    {
        // Waits until no undo group is open and the hub's history has as many entries as the undo
        // manager can undo, then syncs the view.
        ASSERT_TRUE(tv::test::waitUntil([this] {
            const platform::UndoManager& undo = hub().undoManager();
            return undo.groupingLevel() == 0 && hub().undoStack().size() == undo.undoCount();
        }));
        view->syncNow();
    }
    QListView& list() { return *view->listView(); }
    QWidget& viewport() { return *list().viewport(); }

    // Returns a row of the list model, which holds only the shown cues, or −1 when the cue is
    // hidden.
    int rowOf(const QString& name)
    {
        for (int row = 0; row < view->listModel().rowCount(); ++row) {
            if (view->listModel().itemAt(row)->name == name)
                return row;
        }
        return -1;
    }
    QRect rowRect(const QString& name) { return list().visualRect(view->listModel().index(rowOf(name))); }
    // Rebuilds a row's layout from the viewport width and the row's badge label, so points taken
    // from it line up with the drawn buttons.
    CueRowLayout::Cue layoutOf(const QString& name)
    {
        const int row = rowOf(name);
        return CueRowLayout::cue(viewport().width(), playlist_rules::badgeLabel(*view->listModel().itemAt(row),
                                                                                view->listModel().originalIndexAt(row)));
    }
    QPoint at(const QString& name, QPointF local) { return rowRect(name).topLeft() + local.toPoint(); }
    void click(const QString& name, QPointF local, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(&viewport(), Qt::LeftButton, modifiers, at(name, local));
        view->syncNow();
    }
    QColor pixel(QPoint point)
    {
        // The grab is in device pixels, so the logical point is scaled by the image's device pixel
        // ratio before sampling.
        const QImage image = viewport().grab().toImage();
        return image.pixelColor((QPointF(point) * image.devicePixelRatio()).toPoint());
    }
    // Reads names from the hub in list order, including cues hidden by collapsed groups.
    QStringList names()
    {
        QStringList out;
        for (const PlaylistItem& item : hub().items())
            out << item.name;
        return out;
    }
    // On a missing name it records a failure and returns a static empty cue, so the calling test
    // can carry on.
    const PlaylistItem& item(const QString& name)
    {
        for (const PlaylistItem& c : hub().items()) {
            if (c.name == name)
                return c;
        }
        static const PlaylistItem none;
        ADD_FAILURE() << qPrintable(name);
        return none;
    }
    static bool near(const QColor& a, const QColor& b, int tolerance = 6)
    {
        // Only RGB is compared, and alpha is ignored because grabbed pixels are opaque.
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
    // Blends a translucent colour over an opaque one, as painting does. Red at 0.15 alpha gives
    // 0.15 of red plus 0.85 of the bottom colour in each channel.
    static QColor over(const QColor& top, const QColor& bottom)
    {
        const double a = top.alphaF();
        return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                                static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                                static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
    }

    // One row drag: begun, the pointer through `over` (names of rows), then
    // dropped on the last row or not, and the drag's end.
    void dragRow(const QString& dragged, const QStringList& over, bool drop, const QByteArray& type = {})
    {
        // The controller is told first, as a real drag start would. The drop handler refuses the
        // private type when no drag of this list is under way.
        view->dragController().begin(item(dragged));
        QMimeData data;
        // The payload is the cue's braceless, upper-case ID. It is set both as plain text and
        // under the private or given type.
        const QByteArray id = item(dragged).id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
        data.setData(u"text/plain"_s, id);
        data.setData(type.isEmpty() ? QString::fromLatin1(PlaylistView::kCueIDMimeType) : QString::fromLatin1(type), id);
        QPoint last;
        bool entered = false;
        // Enter is sent once, at the first row; a move follows for every row named.
        for (const QString& name : over) {
            last = rowRect(name).center();
            if (!entered) {
                QDragEnterEvent enter(last, Qt::MoveAction, &data, Qt::LeftButton, {});
                QCoreApplication::sendEvent(&viewport(), &enter);
                entered = true;
            }
            QDragMoveEvent move(last, Qt::MoveAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&viewport(), &move);
        }
        // A drop lands on the last row. Without one, a leave event stands in for cancelling with
        // Esc.
        if (drop) {
            QDropEvent dropEvent(QPointF(last), Qt::MoveAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&viewport(), &dropEvent);
            lastDropAccepted = dropEvent.isAccepted();
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&viewport(), &leave);
        }
        // Ending the drag and settling closes the undo group, so the undo stack checks below see
        // the finished step.
        view->dragController().end();
        settle();
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    PanelServices services;
    std::unique_ptr<PlaylistView> view;
    bool lastDropAccepted = false;
};

// Four 10-second video cues, badged 1 to 4.
std::vector<PlaylistItem> abcd()
{
    return {cue("A", MediaType::video, 10), cue("B", MediaType::video, 10), cue("C", MediaType::video, 10),
            cue("D", MediaType::video, 10)};
}

TEST_F(PlaylistViewTest, RowsFollowGroupsAndTheEmptyStateAndBannerShow)
{
    PlaylistItem g1 = cue("G1", MediaType::group);
    g1.isGroupExpanded = false;
    makeView({cue("A", MediaType::video), g1, cue("B", MediaType::video), cue("C", MediaType::video),
              cue("G2", MediaType::group), cue("D", MediaType::video)});
    // G1 is collapsed, which hides B and C and leaves 4 rows. D keeps its full-list position 6.
    EXPECT_EQ(view->listModel().rowCount(), 4);
    EXPECT_EQ(view->listModel().originalIndexAt(rowOf(u"D"_s)), 6);
    EXPECT_FALSE(view->isShowingEmptyState());
    EXPECT_FALSE(view->isShowingBanner());
    // The chevron expands the group.
    const CueRowLayout::Group group = CueRowLayout::group(viewport().width());
    click(u"G1"_s, group.chevron.center());
    EXPECT_EQ(view->listModel().rowCount(), 6);
    EXPECT_TRUE(item(u"G1"_s).isGroupExpanded);

    // An empty, locked list shows both the empty state and the lock banner.
    hub().setItems({});
    hub().setIsShowModeLocked(true);
    view->syncNow();
    EXPECT_EQ(view->listModel().rowCount(), 0);
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_TRUE(view->isShowingBanner());
}

TEST_F(PlaylistViewTest, RowColoursShowOnAirPreviewAndCueColour)
{
    std::vector<PlaylistItem> items = abcd();
    items[2].cueColor = model::CueColor::green;
    // Selecting B makes it the preview cue. Putting A into the program slot of the active buffer
    // makes it on air.
    makeView(items, 1);  // B is the preview cue
    engine().setCurrentProgramItem(model::ActiveBuffer::a, item(u"A"_s));
    engine().setActiveBuffer(model::ActiveBuffer::a);
    view->syncNow();
    const QColor background = toQColor(model::backgroundColor(model::AppTheme::darkMode, 0));
    const auto probe = [&](const QString& name) {
        const CueRowLayout::Cue l = layoutOf(name);
        // Right of the title, left of the strip: only the row background.
        return pixel(at(name, QPointF(l.content.right() - 12, l.badge.top() + 1)));
    };
    EXPECT_TRUE(near(probe(u"A"_s), over(withAlpha(system_color::red(), 0.15), background))) << qPrintable(probe(u"A"_s).name());
    EXPECT_TRUE(near(probe(u"B"_s), over(withAlpha(system_color::yellow(), 0.12), background)));
    const QColor green = toQColor(model::color(model::CueColor::green));
    EXPECT_TRUE(near(probe(u"C"_s), over(withAlpha(green, 0.08), background)));
    EXPECT_TRUE(near(probe(u"D"_s), background));
    // State bars: red on air, yellow in preview, the cue colour otherwise.
    EXPECT_TRUE(near(pixel(at(u"A"_s, QPointF(1, 10))), system_color::red()));
    EXPECT_TRUE(near(pixel(at(u"B"_s, QPointF(1, 10))), system_color::yellow()));
    EXPECT_TRUE(near(pixel(at(u"C"_s, QPointF(1, 10))), green));
    // Number badges: red with white text on air, yellow in preview.
    const CueRowLayout::Cue a = layoutOf(u"A"_s);
    EXPECT_TRUE(near(pixel(at(u"A"_s, QPointF(a.badge.left() + 4, a.badge.center().y()))), system_color::red()));
    const CueRowLayout::Cue b = layoutOf(u"B"_s);
    EXPECT_TRUE(near(pixel(at(u"B"_s, QPointF(b.badge.left() + 4, b.badge.center().y()))), system_color::yellow()));
    // The active row's time slot and progress bar.
    hub().timeTracker().setProgramTime(5);
    const QImage grab = viewport().grab().toImage();
    const QRect slot = a.timeSlot.toAlignedRect().translated(rowRect(u"A"_s).topLeft());
    bool textInSlot = false;
    for (int x = slot.left(); x < slot.right() && !textInSlot; ++x)
        textInSlot = grab.pixelColor(x, slot.center().y()).lightness() > 150;
    EXPECT_TRUE(textInSlot);
    EXPECT_EQ(view->listModel().data(view->listModel().index(rowOf(u"A"_s)), Qt::AccessibleTextRole).toString(),
              u"1 A, 00:10, on air"_s);
}

// Moving on air from cue 3 to cue 4 must report only those two rows. Both change signals feed one
// list, so an extra dataChanged or restyle of any other row would show up.
TEST_F(PlaylistViewTest, OnAirChangeRepaintsOnlyTheRowsWhoseStateChanged)
{
    std::vector<PlaylistItem> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(cue(qPrintable(u"Cue %1"_s.arg(i)), MediaType::video, 30));
    makeView(items, 0);
    engine().setCurrentProgramItem(model::ActiveBuffer::a, items[3]);
    view->syncNow();
    QList<int> touched;
    QObject::connect(&view->listModel(), &QAbstractItemModel::dataChanged, &view->listModel(),
                     [&touched](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             touched << row;
                     });
    QObject::connect(&view->listModel(), &PlaylistListModel::rowsRestyled, &view->listModel(),
                     [&touched](const QList<int>& rows) { touched << rows; });
    engine().setCurrentProgramItem(model::ActiveBuffer::a, items[4]);
    view->syncNow();
    EXPECT_EQ(touched, (QList<int>{3, 4}));
}

TEST_F(PlaylistViewTest, ClicksSelectButtonsDoNotAndDeleteHonoursTheLock)
{
    // The same layout serves all four rows, because the labels 1 to 4 all have one character.
    makeView(abcd(), 0);
    const CueRowLayout::Cue l = layoutOf(u"C"_s);
    click(u"C"_s, QPointF(l.content.right() - 10, l.content.center().y()));
    EXPECT_EQ(hub().selectedItem()->name, u"C"_s);
    // A Ctrl click adds D to the selection, making two selected cues, and the view model marks D
    // as selected.
    click(u"D"_s, QPointF(l.content.right() - 10, l.content.center().y()), Qt::ControlModifier);
    EXPECT_EQ(hub().selectedItemIds().size(), 2);
    EXPECT_TRUE(view->viewModel().stateOf(item(u"D"_s)).selected);

    // A button acts without selecting.
    click(u"A"_s, l.loop.center());
    EXPECT_TRUE(item(u"A"_s).isLooping);
    EXPECT_EQ(hub().selectedItem()->name, u"C"_s);

    // While locked, the delete button leaves the list untouched. Once unlocked, the same click
    // removes A.
    hub().setIsShowModeLocked(true);
    click(u"A"_s, l.remove.center());
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    hub().setIsShowModeLocked(false);
    click(u"A"_s, l.remove.center());
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"C"_s, u"D"_s}));
}

TEST_F(PlaylistViewTest, RowButtonsFollowTheSelectionRule)
{
    makeView(abcd(), 0);
    const CueRowLayout::Cue l = layoutOf(u"A"_s);
    click(u"A"_s, QPointF(l.content.right() - 10, 20));
    click(u"B"_s, QPointF(l.content.right() - 10, 20), Qt::ControlModifier);
    click(u"C"_s, QPointF(l.content.right() - 10, 20), Qt::ControlModifier);
    ASSERT_EQ(hub().selectedItemIds().size(), 3);
    struct Case {
        const char* what;
        QString row;
        QStringList muted;
    };
    // On a selected row: every selected cue; on another: that row alone.
    const std::vector<Case> cases{{"selected row", u"B"_s, {u"A"_s, u"B"_s, u"C"_s}},
                                  {"selected row again", u"A"_s, {}},
                                  {"unselected row", u"D"_s, {u"D"_s}}};
    for (const Case& c : cases) {
        click(c.row, l.mute.center());
        QStringList muted;
        for (const PlaylistItem& cueItem : hub().items()) {
            if (cueItem.isMuted)
                muted << cueItem.name;
        }
        EXPECT_EQ(muted, c.muted) << c.what;
    }
    // Unmutes D, so only the auto-follow change is left to check.
    click(u"D"_s, l.mute.center());
    // Auto-follow on a selected row: all three linked to next.
    click(u"C"_s, l.autoFollow.center());
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(item(QString::fromLatin1(name)).isLinked) << name;
    EXPECT_FALSE(item(u"D"_s).isLinked);
}

TEST_F(PlaylistViewTest, DoubleClicksPreviewOrOpenTheCompositor)
{
    makeView({cue("Wait", MediaType::wait, 5), cue("Comp", MediaType::composition, 5)});
    const CueRowLayout::Cue l = layoutOf(u"Wait"_s);
    // Double-clicking a wait cue selects it and starts preview. Double-clicking a composition
    // opens the compositor and keeps the earlier selection.
    QTest::mouseDClick(&viewport(), Qt::LeftButton, {}, at(u"Wait"_s, QPointF(l.content.right() - 10, 20)));
    EXPECT_EQ(hub().selectedItem()->name, u"Wait"_s);
    EXPECT_TRUE(hub().isPreviewPlaying());
    EXPECT_FALSE(hub().isCompositorMode());
    QTest::mouseDClick(&viewport(), Qt::LeftButton, {}, at(u"Comp"_s, QPointF(l.content.right() - 10, 20)));
    EXPECT_TRUE(hub().isCompositorMode());
    EXPECT_EQ(hub().selectedItem()->name, u"Wait"_s);  // no preview of the composition
}

TEST_F(PlaylistViewTest, ContextMenuEntries)
{
    makeView({cue("Only", MediaType::video, 5)});
    // Separators are listed as two dashes plus their section title, so sections can be found among
    // the entries.
    const auto titles = [](QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions())
            out << (action->isSeparator() ? u"--"_s + action->text() : action->text());
        return out;
    };
    const auto find = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    };
    {
        // The test takes ownership of the built menu.
        std::unique_ptr<QMenu> menu(view->buildContextMenu(item(u"Only"_s), nullptr));
        // With one cue, sorting by cue number is off while renumbering is on. The jump list holds
        // only None, so None is the last entry.
        EXPECT_FALSE(find(*menu, u"Sort Playlist by Cue Number"_s)->isEnabled());
        EXPECT_TRUE(find(*menu, u"Renumber All Cues (1..N)"_s)->isEnabled());
        const QStringList all = titles(*menu);
        EXPECT_EQ(all.last(), u"None (Disabled)"_s);
        EXPECT_TRUE(all.contains(u"--JUMP TO CUE"_s));
        EXPECT_TRUE(all.contains(u"--MEDIA RELINK"_s));
    }
    std::vector<PlaylistItem> five;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"})
        five.push_back(cue(name, MediaType::video, 5));
    five[1].cueID = u"12.5"_s;
    hub().setItems(five);
    // Under the lock, both reorder entries are disabled. The jump list leaves out the cue itself
    // and shows 1-based positions, with cue IDs in brackets.
    hub().setIsShowModeLocked(true);
    view->syncNow();
    std::unique_ptr<QMenu> menu(view->buildContextMenu(item(u"Three"_s), nullptr));
    EXPECT_FALSE(find(*menu, u"Sort Playlist by Cue Number"_s)->isEnabled());
    EXPECT_FALSE(find(*menu, u"Renumber All Cues (1..N)"_s)->isEnabled());
    const QStringList all = titles(*menu);
    const QStringList jumps = all.mid(all.indexOf(u"None (Disabled)"_s) + 1);
    EXPECT_EQ(jumps, (QStringList{u"1. One"_s, u"2. [12.5] Two"_s, u"4. Four"_s, u"5. Five"_s}));
    // Colour and jump entries act under the lock.
    find(*menu, u"Blue"_s)->trigger();
    EXPECT_EQ(item(u"Three"_s).cueColor, model::CueColor::blue);
    PlaylistItem looping = item(u"Three"_s);
    // Looping is set first so the test can show that choosing a jump target clears it.
    looping.isLooping = true;
    hub().playbackController().updateItem(looping);
    std::unique_ptr<QMenu> again(view->buildContextMenu(item(u"Three"_s), nullptr));
    find(*again, u"4. Four"_s)->trigger();
    EXPECT_EQ(item(u"Three"_s).jumpTargetID, item(u"Four"_s).id);
    EXPECT_FALSE(item(u"Three"_s).isLooping);
    std::unique_ptr<QMenu> third(view->buildContextMenu(item(u"Three"_s), nullptr));
    // The current jump target carries an icon, and None clears both the target and looping.
    EXPECT_FALSE(find(*third, u"4. Four"_s)->icon().isNull());  // the check mark
    find(*third, u"None (Disabled)"_s)->trigger();
    EXPECT_FALSE(item(u"Three"_s).jumpTargetID.has_value());
    EXPECT_FALSE(item(u"Three"_s).isLooping);
}

TEST_F(PlaylistViewTest, ColourEntryFollowsTheSelectionRule)
{
    makeView(abcd(), 0);
    const CueRowLayout::Cue l = layoutOf(u"A"_s);
    click(u"A"_s, QPointF(l.content.right() - 10, 20));
    click(u"B"_s, QPointF(l.content.right() - 10, 20), Qt::ControlModifier);
    click(u"C"_s, QPointF(l.content.right() - 10, 20), Qt::ControlModifier);
    // Red on the selected B paints all three selected cues. Pink on the unselected D paints D
    // alone and leaves A's red in place.
    for (const auto& [row, colour, painted] :
         std::vector<std::tuple<QString, QString, QStringList>>{{u"B"_s, u"Red"_s, {u"A"_s, u"B"_s, u"C"_s}},
                                                                {u"D"_s, u"Pink"_s, {u"D"_s}}}) {
        std::unique_ptr<QMenu> menu(view->buildContextMenu(item(row), nullptr));
        for (QAction* action : menu->actions()) {
            if (action->text() == colour)
                action->trigger();
        }
        const model::CueColor want = colour == u"Red"_s ? model::CueColor::red : model::CueColor::pink;
        for (const QString& name : painted)
            EXPECT_EQ(item(name).cueColor, want) << qPrintable(name);
    }
    EXPECT_EQ(item(u"D"_s).cueColor, model::CueColor::pink);
    EXPECT_EQ(item(u"A"_s).cueColor, model::CueColor::red);
}

TEST_F(PlaylistViewTest, RowDragsReorderAsOneUndoableStep)
{
    struct Case {
        const char* what;
        QString dragged;
        QStringList over;
        bool drop;
        QStringList after;
        bool undoable;
    };
    // A drag that ends with the list unchanged records no undo step. Cancelling after a move keeps
    // the move as one undoable step.
    const std::vector<Case> cases{
        {"down over C", u"A"_s, {u"C"_s}, true, {u"B"_s, u"C"_s, u"A"_s, u"D"_s}, true},
        {"down over C, then D", u"A"_s, {u"C"_s, u"D"_s}, true, {u"B"_s, u"C"_s, u"D"_s, u"A"_s}, true},
        {"up over B", u"D"_s, {u"B"_s}, true, {u"A"_s, u"D"_s, u"B"_s, u"C"_s}, true},
        {"away and back", u"B"_s, {u"C"_s, u"C"_s}, true, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}, false},
        {"Esc after moving", u"A"_s, {u"C"_s}, false, {u"B"_s, u"C"_s, u"A"_s, u"D"_s}, true},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh view over a fresh copy of the four cues, and counts history
        // steps from there.
        makeView(abcd());
        const qsizetype stepsBefore = hub().undoStack().size();
        dragRow(c.dragged, c.over, c.drop);
        EXPECT_EQ(names(), c.after) << c.what;
        EXPECT_FALSE(view->dragController().isDragging()) << c.what;
        EXPECT_FALSE(view->dragController().hasSnapshot()) << c.what;
        // After the drag, the controller must hold neither a drag nor a snapshot. The history must
        // grow by exactly one step, named Reorder Cues, which undoes to the start order and redoes
        // to the result.
        ASSERT_EQ(hub().undoStack().size(), stepsBefore + (c.undoable ? 1 : 0)) << c.what;
        if (c.undoable) {
            EXPECT_EQ(hub().undoStack().last(), u"Reorder Cues"_s) << c.what;
            hub().undoManager().undo();
            settle();
            EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s})) << c.what;
            hub().undoManager().redo();
            settle();
            EXPECT_EQ(names(), c.after) << c.what;
        }
        view.reset();
    }
}

TEST_F(PlaylistViewTest, OnlyThisListsDragReordersAndTheLockRefuses)
{
    makeView(abcd());
    // A text drag from elsewhere (a file manager adds text/plain) moves nothing.
    view->dragController().end();
    {
        QMimeData data;
        data.setData(u"text/plain"_s, item(u"A"_s).id.toString(QUuid::WithoutBraces).toLatin1());
        const QPoint c = rowRect(u"C"_s).center();
        QDragEnterEvent enter(c, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&viewport(), &enter);
        QDragMoveEvent move(c, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&viewport(), &move);
        // Plain text alone is not this list's type, so the move is refused.
        EXPECT_FALSE(move.isAccepted());
    }
    // A stale drag: the private type, but no drag of this list under way.
    {
        QMimeData data;
        data.setData(QString::fromLatin1(PlaylistView::kCueIDMimeType),
                     item(u"A"_s).id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
        const QPoint c = rowRect(u"C"_s).center();
        QDragEnterEvent enter(c, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&viewport(), &enter);
        QDragMoveEvent move(c, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&viewport(), &move);
    }
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));

    // Locked from the start: nothing moves, the drop is refused with one warning.
    hub().setIsShowModeLocked(true);
    // Counts the warnings that mention reordering.
    const auto refusals = [this] {
        qsizetype count = 0;
        for (const diagnostics::ErrorLogEntry& entry : errors.manager().errorHistory())
            count += entry.severity == diagnostics::ErrorSeverity::warning && entry.message.contains(u"reordering"_s);
        return count;
    };
    dragRow(u"A"_s, {u"C"_s, u"D"_s}, true);
    EXPECT_FALSE(lastDropAccepted);
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
    // Waits for the single warning, then runs the event loop once more to show that no second
    // warning follows.
    EXPECT_TRUE(tv::test::waitUntil([&] { return refusals() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals(), 1);

    // Locked mid-drag: the move made before stays undoable.
    hub().setIsShowModeLocked(false);
    view->dragController().begin(item(u"A"_s));
    QMimeData data;
    data.setData(QString::fromLatin1(PlaylistView::kCueIDMimeType),
                 item(u"A"_s).id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    const QPoint c = rowRect(u"C"_s).center();
    // Entering over C already moves A under the live drag. Locking afterwards refuses the drop but
    // keeps that move.
    QDragEnterEvent enter(c, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewport(), &enter);
    hub().setIsShowModeLocked(true);
    QDropEvent drop(QPointF(c), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    view->dragController().end();
    settle();
    EXPECT_EQ(names(), (QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
    ASSERT_FALSE(hub().undoStack().isEmpty());
    EXPECT_EQ(hub().undoStack().last(), u"Reorder Cues"_s);
    hub().undoManager().undo();
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
}

TEST_F(PlaylistViewTest, FileDragsShowTheOverlayAndTheLockRefusesTheDrop)
{
    makeView(abcd());
    QMimeData data;
    // A URL drag is a file drop, which the list accepts and marks with the drag-over overlay.
    data.setUrls({QUrl::fromLocalFile(u"/tmp/clip.mp4"_s)});
    const QPoint c = rowRect(u"B"_s).center();
    const QPoint middle(viewport().width() / 4, 40);
    const QColor before = pixel(middle);
    QDragEnterEvent enter(c, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->isDragOver());
    // The dashed overlay lies over the rows: its panel fill at the centre.
    const QColor panel = toQColor(model::panelColor(model::AppTheme::darkMode, 0));
    // The overlay's panel fill at 0.85 alpha lies over what was drawn at that point before the
    // drag.
    EXPECT_TRUE(near(pixel(middle), over(withAlpha(panel, 0.85), before), 8));
    hub().setIsShowModeLocked(true);
    QDropEvent drop(QPointF(c), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&viewport(), &drop);
    // Locking before the drop refuses it and hides the overlay.
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(view->isDragOver());
}

TEST_F(PlaylistViewTest, HelpTextsPerHitArea)
{
    std::vector<PlaylistItem> items = abcd();
    items[1].isMuted = true;
    items[0].jumpTargetID = items[2].id;
    makeView(items);
    // Auto play is turned on so the auto-follow help reads the auto-play texts. D, the last cue,
    // gets the wrapping text.
    engine().setIsAutoPlay(true);
    view->syncNow();
    auto* delegate = qobject_cast<CueRowDelegate*>(list().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const double width = viewport().width();
    const auto help = [&](const QString& name, QPointF at) {
        // Asks the delegate for the help at a point inside a row, passing the cue, its badge
        // position and the viewport width.
        return delegate->helpText(item(name), view->listModel().originalIndexAt(rowOf(name)), width, at);
    };
    const CueRowLayout::Cue l = layoutOf(u"A"_s);
    struct Case {
        QString row;
        QPointF at;
        QString text;
    };
    // A's jump to C makes its auto-follow button read as a jump. B is muted, so its mute help
    // offers unmuting. Empty space right of the title gives no help.
    const std::vector<Case> cases{
        {u"A"_s, l.loop.center(), u"Toggle looping for this cue"_s},
        {u"A"_s, l.mute.center(), u"Mute this cue"_s},
        {u"B"_s, l.mute.center(), u"Unmute this cue"_s},
        {u"B"_s, l.remove.center(), u"Delete this cue from the playlist"_s},
        {u"A"_s, l.autoFollow.center(), u"Auto-Follow mode: JUMP TO SPECIFIC CUE"_s},
        {u"D"_s, l.autoFollow.center(), u"Auto-Follow mode: AUTO PLAY ACTIVE (Linked to first cue when playlist ends)"_s},
        {u"B"_s, l.autoFollow.center(), u"Auto-Follow mode: AUTO PLAY ACTIVE (Linked to next cue)"_s},
        {u"A"_s, QPointF(l.text.right() - 2, l.text.center().y()), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(help(c.row, c.at), c.text) << qPrintable(c.row) << " " << c.at.x();
    // titleRuns gives the areas of the jump badge and the targeted-by badge within the title.
    // Their help texts name the target and the source cue.
    const CueRowDelegate::TitleRuns a = delegate->titleRuns(item(u"A"_s), l.title);
    EXPECT_EQ(help(u"A"_s, a.jump.center()), u"When finished, playout jumps directly to: C"_s);
    const CueRowDelegate::TitleRuns c = delegate->titleRuns(item(u"C"_s), layoutOf(u"C"_s).title);
    EXPECT_EQ(help(u"C"_s, c.targetedBy.center()), u"This cue is the jump target for: A"_s);
}

}  // namespace
}  // namespace tv::ui
