// The patch bay as the operator uses it: the number box under typed text
// and focus changes, the output strip's clicks and colours, the preview's
// handle drags and warped pattern, the inspector's refusals, and the window
// built once, raised, closed and built anew.

#include "PatchBayFixture.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "ui/common/DisclosureSection.h"
#include "ui/common/InlineNumericField.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatchBayWindowController.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/patchbay/PatchBayPill.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tv::ui {
namespace {

using Corner = OutputCanvasPreview::Corner;

// Runs three passes of the event loop so that work posted while an earlier pass was handled, such
// as a deferred commit or a repaint it triggers, also runs before the test reads any state.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Renders the widget into an image and reads one pixel; the logical point is scaled by the device
// pixel ratio, so at (10, 5) with ratio 2 the pixel read is (20, 10).
QColor colourAt(QWidget& widget, QPointF at)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor((at * image.devicePixelRatio()).toPoint());
}

// Compares red, green and blue separately and ignores alpha: (0, 200, 255) against (30, 180, 255)
// passes at the default 40, since no channel differs by more than 30.
bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Delivers a FocusOut event straight to the widget without moving real focus, so the
// leave-the-field path runs even when no window holds focus.
void focusOut(QWidget& widget)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &out);
}

// Each case builds a fresh field over the value 0.7, replaces its whole text by typing and commits
// with Return. Out-of-range numbers and infinities clamp to the nearer bound ("7" becomes 4.0,
// "-inf" becomes -0.5). Exponent and hex float forms are accepted. Text that parses to no number
// ("nan", a decimal comma, a leading space, empty) leaves the value alone and restores the shown
// "0.70".
TEST(NumberBox, CommitsTypedNumbersClampedAndRevertsWhatIsNoNumber)
{
    struct Case {
        double lower;
        double upper;
        const char* typed;
        double written;  // NaN: unchanged
        const char* shown;
    };
    // After a commit the value is never NaN (checked below), so NaN can mark the cases that expect
    // no write at all.
    const double unchanged = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.25, 4.0, "7", 4.0, "4.00"},        {0.25, 4.0, "0", 0.25, "0.25"},
        {-0.5, 1.5, "-3", -0.5, "-0.50"},     {-0.5, 1.5, "1e-1", 0.1, "0.10"},
        {-0.5, 1.5, "0x1p-2", 0.25, "0.25"},  {-0.5, 1.5, "inf", 1.5, "1.50"},
        {-0.5, 1.5, "-inf", -0.5, "-0.50"},   {-0.5, 1.5, "1.234", 1.234, "1.23"},
        {-0.5, 1.5, "nan", unchanged, "0.70"}, {-0.5, 1.5, "1,5", unchanged, "0.70"},
        {-0.5, 1.5, " 1", unchanged, "0.70"},  {-0.5, 1.5, "", unchanged, "0.70"},
    };
    for (const Case& c : cases) {
        double value = 0.7;
        // The getter and setter capture the local value by reference, so every write the field
        // makes is seen directly; the expected texts show that the 2 is the number of decimals
        // shown.
        InlineNumericField box([&] { return value; }, [&](double v) { value = v; }, {c.lower, c.upper}, 2, 44);
        // Selecting all first makes the typed characters replace "0.70" rather than append to it.
        box.selectAll();
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        QTest::keyClick(&box, Qt::Key_Return);
        settle();
        // An untouched value is compared exactly; a written one allows rounding from parsing,
        // since "1e-1" must equal 0.1.
        if (std::isnan(c.written))
            EXPECT_EQ(value, 0.7) << c.typed;
        else
            EXPECT_DOUBLE_EQ(value, c.written) << c.typed;
        EXPECT_TRUE(std::isfinite(value)) << c.typed;
        // The text shows the value rounded to two decimals even when more are stored: 1.234 is
        // kept whole but shown as "1.23".
        EXPECT_EQ(box.text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

// Leaving the box without typing wrote its rounded text: a corner at
// 0.123456 jumped to 0.12 on a tab.
TEST(NumberBox, LeavingWithoutAnEditWritesNothing)
{
    // The value carries more decimals than the field shows, so writing back the shown text would
    // visibly change it to 0.12.
    double value = 0.123456;
    int writes = 0;
    // The comma operator stores the value and then counts the write.
    InlineNumericField box([&] { return value; }, [&](double v) { value = v, ++writes; }, {-0.5, 1.5}, 2, 44);
    EXPECT_EQ(box.text(), "0.12");
    // Focus goes in and straight out with no key pressed, which must produce no write.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &in);
    focusOut(box);
    settle();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(value, 0.123456);

    // End then Backspace turns "0.12" into "0.1", and typing "5" makes "0.15", an edited text that
    // leaving the field must commit.
    QApplication::sendEvent(&box, &in);
    QTest::keyClick(&box, Qt::Key_End);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, QStringLiteral("5"));
    focusOut(box);
    settle();
    EXPECT_DOUBLE_EQ(value, 0.15) << "an edited text commits on leaving";
}

// The button is shown and painted once, then a filter counts the Paint events each colour change
// causes.
TEST(SwitchButton, RepaintsOnlyForAColourThatChanged)
{
    // A card refresh sets every switch's colours again; each used to repaint.
    SwitchButton button(QStringLiteral("Keystone"));
    button.setLabelColor(Qt::white);
    button.setTint(Qt::cyan);
    button.show();
    // Skips when no window can be exposed, as on a run without a display.
    if (!QTest::qWaitForWindowExposed(&button))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    // Settling before the filter goes in keeps the paints from the first show out of the count.
    settle();
    // Counts Paint events and returns false, so the button still paints normally.
    struct PaintCounter final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    button.installEventFilter(&counter);
    // The cases run in order on one button: the first two repeat the white label and cyan tint set
    // above, and the last two change them.
    const struct {
        const char* change;
        std::function<void()> make;
        bool repaints;
    } cases[] = {
        {"the same label colour", [&] { button.setLabelColor(Qt::white); }, false},
        {"the same tint", [&] { button.setTint(Qt::cyan); }, false},
        {"another label colour", [&] { button.setLabelColor(Qt::black); }, true},
        {"another tint", [&] { button.setTint(Qt::magenta); }, true},
    };
    for (const auto& c : cases) {
        // The counter is reset for each case, so only the paints caused by that change are
        // counted.
        counter.paints = 0;
        c.make();
        settle();
        EXPECT_EQ(counter.paints > 0, c.repaints) << c.change;
    }
}

TEST(DisclosureSection, OpensAndClosesItsContentFromTheTitle)
{
    DisclosureSection section(QStringLiteral("Test Patterns & Tone Generator"));
    section.setContent(new QWidget);
    section.show();
    // The section starts closed, so its content is hidden even though the section itself is shown.
    EXPECT_FALSE(section.content()->isVisible());
    QTest::mouseClick(section.header(), Qt::LeftButton);
    EXPECT_TRUE(section.isOpen());
    EXPECT_TRUE(section.content()->isVisible());
}

// The switch is sized to its size hint so its track has a layout, clicked on, and then sampled 6
// px inside the track's left end at mid-height, where the fill must show the tint.
TEST(SwitchButton, ToggleAndFillItsTrackWithTheTint)
{
    SwitchButton toggle(QStringLiteral("Snap"));
    toggle.setTint(QColor(0, 200, 255));
    toggle.resize(toggle.sizeHint());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    const QRectF track = toggle.trackRect();
    EXPECT_TRUE(near(colourAt(toggle, {track.left() + 6, track.center().y()}), QColor(0, 200, 255)));
}

// Builds settings and UI-state objects over the base fixture's store and error manager and fills
// the panel services with them; open() then adds outputs and builds the view model and the view.
class PatchBayView : public test::PatchBayFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns before the base SetUp runs, and TearDown checks routing before
        // calling the base teardown.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        test::PatchBayFixture::SetUp();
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
        // Routing is handed over as a lambda, so it yields the current routing pointer each time
        // it is called.
        services.routing = [this] { return routing.get(); };
    }
    void TearDown() override
    {
        // The view is released before the model because it was built on a reference to that model.
        view.reset();
        viewModel.reset();
        if (routing)
            test::PatchBayFixture::TearDown();
    }
    // Gives each output a 1080p format and selects the first screen before building the model and
    // the view. The ASSERT stops only this helper, not the calling test.
    void open(int outputs)
    {
        addOutputs(outputs);
        for (int i = 0; i < outputs; ++i)
            patcher->selectFormat(i, QStringLiteral("1920 x 1080 (1080p Full HD)"));
        routing->setSelectedScreenIndex(0);
        viewModel = std::make_unique<OutputPatchBayViewModel>(*routing, appSettings.get());
        view = std::make_unique<OutputPatchBayView>(services, *viewModel, *patcher);
        view->resize(1400, 860);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
    }

    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    PanelServices services;
    std::unique_ptr<OutputPatchBayViewModel> viewModel;
    std::unique_ptr<OutputPatchBayView> view;
};

// Three outputs are used. Clicking a chip selects it, and a chip's delete button removes that
// chip's own output while the selection stays at the same index. The add tile grows the list to at
// most four outputs and then disappears. Deleting the last chip moves the selection to the new
// last, and deleting them all clears it.
TEST_F(PatchBayView, ChipsSelectDeleteTheirOwnOutputAndAddUpToFour)
{
    open(3);
    OutputStripView& strip = *view->strip();
    // Clicks the centre of a layout rectangle and settles, so the next read of currentLayout
    // reflects the change.
    const auto click = [&](QRectF area) {
        QTest::mouseClick(&strip, Qt::LeftButton, {}, area.center().toPoint());
        settle();
    };
    click(strip.currentLayout().chips[1]);
    EXPECT_EQ(viewModel->selectedOutputIndex(), 1);
    // The selected chip's border is drawn in its colour.
    const QRectF chip = strip.currentLayout().chips[1];
    // Samples one pixel below the chip's top edge, at its centre, where the selected border is
    // drawn.
    EXPECT_TRUE(near(colourAt(strip, {chip.center().x(), chip.top() + 1}), outputIdentificationColor(1)));

    // The third output's id is remembered so the test can check which output was removed.
    const QUuid third = routing->canvasDisplays()[2].id;
    click(strip.currentLayout().deleteButtons[1]);
    ASSERT_EQ(routing->canvasDisplays().size(), 2);
    EXPECT_EQ(routing->canvasDisplays()[1].id, third) << "the clicked output went";
    EXPECT_EQ(viewModel->selectedOutputIndex(), 1);
    EXPECT_EQ(routing->selectedScreenIndex(), 1);

    // The selection is set to 1 explicitly, so chip 0 is an unselected chip when its delete button
    // is clicked.
    viewModel->setSelectedOutputIndex(1);
    const QUuid first = routing->canvasDisplays()[0].id;
    click(strip.currentLayout().deleteButtons[0]);
    ASSERT_EQ(routing->canvasDisplays().size(), 1);
    EXPECT_NE(routing->canvasDisplays()[0].id, first) << "an unselected chip's output went, not the selected one";

    // From one output, three clicks reach four; the bound of five ends the loop even if the tile
    // never disappears.
    for (int i = 0; i < 5 && strip.currentLayout().addTile; ++i)
        click(*strip.currentLayout().addTile);
    EXPECT_EQ(routing->canvasDisplays().size(), 4);
    EXPECT_FALSE(strip.currentLayout().addTile);

    // With four outputs, chip 3 is the last, so the selection must fall back to index 2.
    click(strip.currentLayout().deleteButtons[3]);
    EXPECT_EQ(viewModel->selectedOutputIndex(), 2) << "deleting the last moves to the new last";
    // Deletes chip 0 again and again until no output is left.
    while (!routing->canvasDisplays().isEmpty())
        click(strip.currentLayout().deleteButtons[0]);
    EXPECT_FALSE(viewModel->selectedOutputIndex());
    EXPECT_TRUE(strip.currentLayout().addTile);
}

// The ninth output is chip index 8, and its dot, sampled 14 px right and 15 px down from the
// chip's corner, must match its generated colour within 50. With nine outputs there is no add
// tile.
TEST_F(PatchBayView, ChipsFromTheNinthOnTakeGeneratedColours)
{
    open(9);
    OutputStripView& strip = *view->strip();
    // The strip is sized to its hint so that the ninth chip lies inside the grabbed image.
    strip.resize(strip.sizeHint());
    const QRectF chip = strip.currentLayout().chips[8];
    const QColor dot = colourAt(strip, {chip.left() + 14, chip.top() + 15});
    EXPECT_TRUE(near(dot, outputIdentificationColor(8), 50)) << dot.name().toStdString();
    EXPECT_FALSE(strip.currentLayout().addTile);
}

// A drag on the top-left handle stores nothing while moving, and still nothing right after
// release. Meanwhile the handle is drawn where it was released, in yellow. Only after the event
// loop runs is the corner stored, as a fraction of the tile. A press and release with no movement
// stores nothing.
TEST_F(PatchBayView, DraggingAHandleCommitsTheCornerOnTheNextTurn)
{
    open(1);
    routing->setKeystoneEnabled(true);
    settle();
    OutputCanvasPreview& preview = *view->preview();
    const QRectF tile = preview.tileRect();
    const QPoint start = preview.handleCentre(Corner::topLeft).toPoint();
    QTest::mousePress(&preview, Qt::LeftButton, {}, start);
    QTest::mouseMove(&preview, start + QPoint(80, 0));
    EXPECT_EQ(routing->keystoneCorner(0, Corner::topLeft), QPointF(0, 0)) << "nothing stored during the drag";
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, start + QPoint(80, 0));
    EXPECT_EQ(routing->keystoneCorner(0, Corner::topLeft), QPointF(0, 0)) << "the commit waits for the next turn";
    // The handle used to jump back to the stored corner for a frame until
    // the commit landed.
    const QPointF letGo = start + QPoint(80, 0);
    EXPECT_NEAR(preview.handleCentre(Corner::topLeft).x(), letGo.x(), 1) << "shown where it was let go meanwhile";
    EXPECT_TRUE(near(colourAt(preview, letGo), system_color::yellow(), 10))
        << colourAt(preview, letGo).name().toStdString();
    settle();
    const QPointF stored = routing->keystoneCorner(0, Corner::topLeft);
    // Corners are stored relative to the tile: an 80 px move over a 640 px tile stores x = 0.125.
    EXPECT_NEAR(stored.x(), 80 / tile.width(), 1e-9);
    EXPECT_EQ(stored.y(), 0);
    // The readout scales the stored x by the 1920 px output width set in open() and truncates it:
    // 0.125 × 1920 gives "240, 0".
    EXPECT_EQ(preview.readoutText(),
              QStringLiteral("Selected Corner: %1, 0").arg(static_cast<qint64>(80 / tile.width() * 1920)));

    const QPoint again = preview.handleCentre(Corner::bottomRight).toPoint();
    QTest::mousePress(&preview, Qt::LeftButton, {}, again);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, again);
    settle();
    EXPECT_EQ(routing->keystoneCorner(0, Corner::bottomRight), QPointF(1, 1)) << "no movement, no commit";
}

// With the top-left corner pulled to (0.25, 0.25), a point 10% into the tile lies outside the
// warped quad and must be black. A point 60% in lies inside it and shows the grey pattern, whose
// red and blue are equal. Turning keystone off brings the pattern back at the 10% point.
TEST_F(PatchBayView, ThePatternIsWarpedByTheStoredCorners)
{
    open(1);
    OutputCanvasPreview& preview = *view->preview();
    routing->setKeystoneEnabled(true);
    routing->setKeystoneCorner(0, Corner::topLeft, 0.25, 0.25);
    settle();
    const QRectF tile = preview.tileRect();
    const QColor outside = colourAt(preview, tile.topLeft() + QPointF(tile.width() * 0.1, tile.height() * 0.1));
    EXPECT_TRUE(near(outside, Qt::black, 10)) << outside.name().toStdString();
    const QColor inside = colourAt(preview, tile.topLeft() + QPointF(tile.width() * 0.6, tile.height() * 0.6));
    EXPECT_GT(inside.red(), 60) << "the grey pattern under the warped quad";
    EXPECT_EQ(inside.red(), inside.blue());

    routing->setKeystoneEnabled(false);
    settle();
    const QColor unwarped = colourAt(preview, tile.topLeft() + QPointF(tile.width() * 0.1, tile.height() * 0.1));
    EXPECT_GT(unwarped.red(), 60) << "keystone off draws the pattern unwarped";
}

TEST_F(PatchBayView, ThePreviewRedrawsWhatItKeepsDrawnWhenItsOutputGridTileOrThemeChanges)
{
    // The preview keeps its pattern and outlines, and its rounded corners,
    // drawn between repaints: each change below must show, not the last
    // picture kept.
    open(2);
    // The cases run in order, each on the state the previous one left.
    OutputCanvasPreview& preview = *view->preview();
    // A pixel the 2-px outlines cover whole, between grid lines, on the
    // top edge or, where that lies under the panel's border, the left one.
    const auto onEdge = [&] {
        // The tile is read again at each call, so after a resize the new edge is sampled.
        const QRectF tile = preview.tileRect();
        // When the tile's top edge is within 3 px of the widget top, where the panel border covers
        // it, the left edge is sampled instead. Floor plus 0.4 puts the point inside the first
        // pixel column or row of the outline.
        if (tile.top() < 3)
            return QPointF(std::floor(tile.left()) + 0.4, tile.top() + tile.height() * 0.63);
        return QPointF(tile.left() + tile.width() * 0.72, std::floor(tile.top()) + 0.4);
    };
    // Samples the horizontal centre of the tile, 30% down, where the centre grid line passes once
    // the grid is on.
    const auto onCentreLine = [&] {
        const QRectF tile = preview.tileRect();
        return QPointF(tile.center().x(), tile.top() + tile.height() * 0.3);
    };
    // Before any change, the outline is drawn in output 0's colour.
    ASSERT_TRUE(near(colourAt(preview, onEdge()), outputIdentificationColor(0), 10))
        << colourAt(preview, onEdge()).name().toStdString();
    // The pixel read before the grid is switched on, used as the baseline for the grid case.
    const QColor withoutGrid = colourAt(preview, onCentreLine());

    struct Case {
        const char* change;
        std::function<void()> make;
        std::function<QPointF()> at;
        std::function<bool(const QColor&)> shows;
    };
    // Once keystone is on, the outline is expected in red, and it must stay red after the window
    // is resized.
    const auto red = [](const QColor& c) { return near(c, system_color::red(), 10); };
    const std::vector<Case> cases{
        {"another output selected", [&] { viewModel->setSelectedOutputIndex(1); }, onEdge,
         [](const QColor& c) { return near(c, outputIdentificationColor(1), 10); }},
        {"the grid switched on",
         [&] {
             OutputCanvasPreview::Switches switches = preview.switches();
             switches.showAlignmentGrid = true;
             preview.setSwitches(switches);
         },
         onCentreLine,
         // White at half opacity over (part of) the pixel.
         [&](const QColor& c) { return c.red() > withoutGrid.red() + 10 && c.red() == c.blue(); }},
        {"keystone switched on", [&] { routing->setKeystoneEnabled(true); }, onEdge, red},
        {"the window made lower", [&] { view->resize(1400, 760); }, onEdge, red},
        {"the light theme chosen", [&] { appSettings->setAppTheme(model::AppTheme::lightMode); },
         [] { return QPointF(0, 0); }, [&](const QColor& c) { return near(c, viewModel->colors().background, 10); }},
        // The light theme's border is opaque: it shows whatever lies under it.
        {"the border along the top", [] {}, [&] { return QPointF(preview.width() / 2, 0.2); },
         [&](const QColor& c) { return near(c, viewModel->colors().border, 2); }},
        {"the border along the right", [] {}, [&] { return QPointF(preview.width() - 0.8, preview.height() / 2); },
         [&](const QColor& c) { return near(c, viewModel->colors().border, 2); }},
    };
    // Each change is followed by two settle calls, so both the change and the repaint it causes
    // have run before the pixel is read.
    for (const Case& c : cases) {
        c.make();
        settle();
        settle();
        const QColor shown = colourAt(preview, c.at());
        EXPECT_TRUE(c.shows(shown)) << c.change << ": " << shown.name().toStdString();
    }
}

// With a custom format chosen, each width that cannot be stored (text, zero, negative, too large,
// "nan") is marked refused with a tooltip and leaves routing unchanged. A valid height is stored
// and clears the mark. The name field writes on each keystroke.
TEST_F(PatchBayView, TheInspectorRefusesSidesItCannotStoreAndWritesNamesPerKeystroke)
{
    open(1);
    OutputInspectorView& inspector = *view->inspector();
    inspector.formatMenu()->setCurrentIndex(inspector.formatMenu()->findData(kCustomFormat));
    patcher->selectFormat(0, kCustomFormat);
    settle();
    ASSERT_TRUE(inspector.customRow()->isVisible());
    // A snapshot of the outputs, compared after each refused entry to show nothing was written.
    const auto before = routing->canvasDisplays();
    for (const char* typed : {"abc", "0", "-5", "40000", "nan"}) {
        QLineEdit& field = *inspector.widthField();
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, QString::fromLatin1(typed));
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_TRUE(field.property("refused").toBool()) << typed;
        EXPECT_EQ(field.toolTip(), OutputInspectorView::kRefusedSideTip) << typed;
        EXPECT_EQ(routing->canvasDisplays(), before) << typed;
    }
    QLineEdit& height = *inspector.heightField();
    height.setFocus();
    height.selectAll();
    QTest::keyClicks(&height, QStringLiteral("1200"));
    QTest::keyClick(&height, Qt::Key_Return);
    EXPECT_EQ(routing->canvasDisplays()[0].customHeight, 1200);
    EXPECT_FALSE(height.property("refused").toBool());

    inspector.nameField()->setFocus();
    inspector.nameField()->selectAll();
    QTest::keyClicks(inspector.nameField(), QStringLiteral("Stage"));
    // No Return is pressed, so the name must already have reached routing while it was typed.
    EXPECT_EQ(routing->canvasDisplays()[0].name, "Stage");
}

TEST_F(PatchBayView, TheOutputMenuShowsTheDestinationOrNothingWhenItIsNotOffered)
{
    open(1);
    OutputInspectorView& inspector = *view->inspector();
    // Display 22 is offered, so the menu shows its entry.
    patcher->assignDestination({OutputDestination::Kind::physicalDisplay, 22}, 0);
    settle();
    EXPECT_EQ(inspector.outputMenu()->currentText(), "Projector (2560x1440)");
    // Display 11 is not in the menu, so the menu shows no current entry.
    patcher->assignDestination({OutputDestination::Kind::physicalDisplay, 11}, 0);
    settle();
    EXPECT_EQ(inspector.outputMenu()->currentIndex(), -1) << "the primary screen is not offered";
    EXPECT_EQ(inspector.outputMenu()->findText(QStringLiteral("BMD SDI / DeckLink")), -1);
    // right(20) takes exactly the 20 characters of "1 outputs configured".
    EXPECT_EQ(view->canvasLine().right(20), "1 outputs configured");
}

// With output 2 bound to the SDI card and selected, the inspector shows the no-card warning. Only
// that output's chip has orange in its lower part, and its accessible hit name carries the warning
// after its one-based label. Unbinding it hides the warning again.
TEST_F(PatchBayView, AnOutputOnTheSdiCardWithNoCardSaysSoOnItsChipAndInTheInspector)
{
    open(2);
    routing->setDeckLinkBoundOutputIndex(1);
    viewModel->setSelectedOutputIndex(1);
    view->refreshNow();
    settle();
    OutputInspectorView& inspector = *view->inspector();
    EXPECT_TRUE(inspector.destinationWarning()->isVisible());
    EXPECT_EQ(inspector.destinationWarning()->text(), kNoSdiCardWarning);

    // The chip's third line, in the warning colour, on output 2 only.
    OutputStripView& strip = *view->strip();
    // One grab is taken, and both chips are scanned in the same image.
    const QImage image = strip.grab().toImage();
    const auto warned = [&](qsizetype chip) {
        const QRectF area = strip.currentLayout().chips[chip];
        // The scan starts 60% down the chip, where its third line is drawn, and looks for any
        // pixel within 30 of orange.
        for (int y = int(area.top() + area.height() * 0.6); y < int(area.bottom()); ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x)
                if (near(image.pixelColor(QPointF(QPointF(x, y) * image.devicePixelRatio()).toPoint()),
                         system_color::orange(), 30))
                    return true;
        return false;
    };
    EXPECT_TRUE(warned(1));
    EXPECT_FALSE(warned(0));
    EXPECT_EQ(strip.hitName({OutputListHit::Kind::chip, 1}), QStringLiteral("OUT 2: ") + kNoSdiCardWarning);

    // Patched elsewhere, the warning goes.
    routing->setDeckLinkBoundOutputIndex(std::nullopt);
    view->refreshNow();
    settle();
    EXPECT_FALSE(inspector.destinationWarning()->isVisible());
}

// The fake display offers 2560×1440 (id 5) and 1280×1440 (id 6). A width of 1000 has no matching
// mode, so a note appears and no mode is configured. A width of 1280 matches id 6, which is
// configured once and hides the note. A reason set on the modes replaces the note's text, and a
// virtual destination hides it.
TEST_F(PatchBayView, TheInspectorSaysInOneLineWhenTheDisplayKeepsItsMode)
{
    open(1);
    OutputInspectorView& inspector = *view->inspector();
    modes.modes = {{2560, 1440, 60, 5}, {1280, 1440, 60, 6}};
    patcher->assignDestination({OutputDestination::Kind::physicalDisplay, 22}, 0);
    settle();
    EXPECT_FALSE(inspector.displayModeNote()->isVisible()) << "patched at the display's own size";

    // Commits with Return and drops focus, then settles, refreshes and settles again, so the
    // refresh reads the committed value.
    const auto type = [&](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        field->clearFocus();
        settle();
        view->refreshNow();
        settle();
    };
    type(inspector.widthField(), QStringLiteral("1000"));
    EXPECT_TRUE(inspector.displayModeNote()->isVisible());
    EXPECT_EQ(inspector.displayModeNote()->text(), "No 1000 x 1440 mode: the display keeps its mode.");
    EXPECT_TRUE(modes.configured.isEmpty());
    type(inspector.widthField(), QStringLiteral("1280"));
    EXPECT_FALSE(inspector.displayModeNote()->isVisible()) << "switched to 1280 x 1440";
    ASSERT_EQ(modes.configured.size(), 1);
    // Each configured entry is a pair whose second member is the chosen mode; id 6 is the
    // 1280×1440 mode listed above.
    EXPECT_EQ(modes.configured[0].second.systemId, 6u);

    modes.reason = QStringLiteral("This Wayland session does not let programs switch display modes.");
    view->refreshNow();
    settle();
    EXPECT_TRUE(inspector.displayModeNote()->isVisible());
    EXPECT_EQ(inspector.displayModeNote()->text(), modes.reason);
    patcher->assignDestination({OutputDestination::Kind::virtualDisplay, 0}, 0);
    settle();
    view->refreshNow();
    settle();
    EXPECT_FALSE(inspector.displayModeNote()->isVisible()) << "an output on no display switches nothing";
}

// The first click opens the output windows and turns the button into a close button, with red at
// its left edge (sampled 4 px in, at mid-height). The second click closes the windows.
TEST_F(PatchBayView, TheHeaderButtonOpensAndClosesTheOutputWindows)
{
    open(1);
    PatchBayPill& button = *view->outputWindowsButton();
    EXPECT_EQ(button.text(), "Open Output Windows");
    QTest::mouseClick(&button, Qt::LeftButton);
    settle();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(button.text(), "Close Output Windows");
    EXPECT_TRUE(near(colourAt(button, {4, button.height() / 2.0}), QColor(255, 59, 48), 70));
    QTest::mouseClick(&button, Qt::LeftButton);
    settle();
    EXPECT_EQ(closes, 1);
}

// A title update alone builds no window. The first show builds it at its fixed size with the
// canvas size in the title, and a second show reuses that window and keeps the selection. Closing
// the window deletes both it and its view model, and the next show builds them anew.
TEST_F(PatchBayView, TheWindowIsBuiltOnceRaisedAndBuiltAnewAfterClosing)
{
    addOutputs(2);
    OutputPatchBayWindowController::Options options;
    options.screens = &screens;
    options.scheduler = &steps;
    options.modes = &modes;
    options.sdiAvailable = [] { return false; };
    OutputPatchBayWindowController controller(services, options);
    controller.updateTitle(3840, 2160);
    EXPECT_EQ(controller.window(), nullptr) << "a retitle makes no window";
    controller.show();
    // The QPointer becomes null when the widget is deleted, which the checks after closing rely
    // on.
    QPointer<QWidget> first = controller.window();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), OutputPatchBayWindowController::kWindowSize);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Tessaro Vanta \u2014 Output Patch Bay [%1 x %2]")
                                        .arg(routing->effectiveCanvasWidth())
                                        .arg(routing->effectiveCanvasHeight()));
    controller.viewModel()->setSelectedOutputIndex(1);
    controller.show();
    EXPECT_EQ(controller.window(), first.data());
    EXPECT_EQ(controller.viewModel()->selectedOutputIndex(), 1);
    controller.updateTitle(3840, 2160);
    EXPECT_TRUE(first->windowTitle().endsWith(QStringLiteral("[3840 x 2160]")));

    QPointer<OutputPatchBayViewModel> oldModel = controller.viewModel();
    first->close();
    settle();
    // Sending the posted DeferredDelete events runs the pending deleteLater calls now, so the
    // window and the model are really gone before they are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(oldModel);
    controller.show();
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.window()->minimumSize(), OutputPatchBayWindowController::kMinimumWindowSize);
    EXPECT_EQ(controller.viewModel()->selectedOutputIndex(), 1) << "derived again from the routing";
    // The rebuilt window is closed and deleted here, so it is gone before the fixture tears down.
    controller.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tv::ui

namespace tv::ui {
namespace {

// Closing the patch bay within 0.1 s of a change dropped the pending reopen:
// the output windows stayed closed.
TEST_F(PatchBayView, ClosingThePatchBayKeepsThePendingReopenOfTheOutputWindows)
{
    // The output windows are opened, and then choosing Virtual Display closes them. The patch bay
    // is closed and deleted, and advancing the scheduler by hand must still reopen the windows.
    addOutputs(1);
    OutputPatchBayWindowController::Options options;
    options.screens = &screens;
    options.scheduler = &steps;
    options.modes = &modes;
    options.sdiAvailable = [] { return false; };
    OutputPatchBayWindowController controller(services, options);
    controller.show();
    hub().services().outputWindows->openOutputWindows();
    settle();
    QComboBox& menu = *controller.view()->inspector()->outputMenu();
    const int virtualDisplay = menu.findText(QStringLiteral("Virtual Display"));
    ASSERT_GE(virtualDisplay, 0);
    // Emitting activated imitates a user choice; setting the current index alone would not emit
    // it.
    Q_EMIT menu.activated(virtualDisplay);
    ASSERT_EQ(closes, 1);
    controller.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The fake scheduler runs nothing until it is advanced; 200 ms passes the pending reopen's
    // delay.
    steps.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(hub().isProjectOutputActive());
}

}  // namespace
}  // namespace tv::ui

namespace tv::ui {
namespace {

// In dark mode, a brightness of 0.44 keeps the standard controls dark and 0.45 makes them light,
// and light mode makes them light whatever the brightness. Each case also checks that the model's
// primary text colour is the one patchBayColors gives for that theme and brightness.
TEST_F(PatchBayView, StandardControlsAreLightForLightModeOrABrightTheme)
{
    open(1);
    struct Case {
        model::AppTheme theme;
        double brightness;
        bool light;
    };
    for (const Case& c : {Case{model::AppTheme::darkMode, 0.44, false}, Case{model::AppTheme::darkMode, 0.45, true},
                          Case{model::AppTheme::lightMode, 0, true}}) {
        appSettings->setAppTheme(c.theme);
        appSettings->setThemeBrightness(c.brightness);
        settle();
        settle();
        const QColor field = view->inspector()->nameField()->palette().color(QPalette::Base);
        // A base colour with a lightness above 128, on Qt's 0–255 scale, counts as light.
        EXPECT_EQ(field.lightness() > 128, c.light) << c.brightness;
        EXPECT_EQ(viewModel->primaryTextColor(), patchBayColors(c.theme, c.brightness).primaryText);
    }
}

}  // namespace
}  // namespace tv::ui
