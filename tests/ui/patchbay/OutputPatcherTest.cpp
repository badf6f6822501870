// What the patch bay writes to the routing: destinations moved between
// outputs, a display's size written when it is patched, the output windows
// reopened once after a change (and never as a second set), custom sizes
// refused outside the pictures we can make, formats and the display mode
// chosen through the switcher; and how the view model's selection follows
// and clamps to the outputs.

#include "PatchBayFixture.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

using DestinationKind = OutputDestination::Kind;
using Patching = test::PatchBayFixture;

TEST_F(Patching, DestinationsMoveBetweenOutputsAndADisplayBringsItsSize)
{
    addOutputs(3);
    // Patching the ndi kind to output 2 after output 0 moves it: the routing's single ndi index
    // reads 2 and output 0 falls back to unassigned.
    patcher->assignDestination({DestinationKind::ndi}, 0);
    patcher->assignDestination({DestinationKind::ndi}, 2);
    EXPECT_EQ(routing->ndiBoundOutputIndex(), 2);
    EXPECT_EQ(currentDestination(*routing, 0).kind, DestinationKind::unassigned);

    // Display 22 is the fixture's Projector at 2560 x 1440. Patching it to output 1 takes it off
    // output 0, copies its size into the resolution text and both custom sides, and copies its
    // name into hardwareModel and the label.
    patcher->assignDestination({DestinationKind::physicalDisplay, 22}, 0);
    patcher->assignDestination({DestinationKind::physicalDisplay, 22}, 1);
    EXPECT_FALSE(output(0).boundPhysicalDisplayID) << "the display was taken from output 1";
    EXPECT_EQ(currentDestination(*routing, 1), (OutputDestination{DestinationKind::physicalDisplay, 22}));
    EXPECT_EQ(output(1).resolution, "2560 x 1440");
    EXPECT_EQ(output(1).customWidth, 2560);
    EXPECT_EQ(output(1).customHeight, 1440);
    EXPECT_EQ(output(1).hardwareModel, "Projector");
    EXPECT_EQ(patcher->destinationLabel(1), "Projector");

    // Replacing syphon with a virtual display on output 2 drops the syphon binding and flags the
    // output as a virtual display.
    patcher->assignDestination({DestinationKind::syphon}, 2);
    patcher->assignDestination({DestinationKind::virtualDisplay}, 2);
    EXPECT_FALSE(routing->syphonBoundOutputIndex());
    EXPECT_TRUE(output(2).isVirtualDisplay.value_or(false));
    // Unpatching writes isVirtualDisplay as false rather than leaving it empty, and the label
    // reads Unpatched.
    patcher->assignDestination({DestinationKind::unassigned}, 2);
    EXPECT_EQ(patcher->destinationLabel(2), "Unpatched");
    EXPECT_EQ(output(2).isVirtualDisplay, false);
    // Output 2's ndi binding was already replaced at the syphon step, so nullopt here shows that
    // the out-of-range call bound nothing.
    patcher->assignDestination({DestinationKind::ndi}, 7);
    EXPECT_EQ(routing->ndiBoundOutputIndex(), std::nullopt) << "an index past the outputs is ignored";
}

TEST_F(Patching, OpenWindowsAreReopenedOnceAfterTheLastChange)
{
    addOutputs(2);
    // The counting windows bump opens to 1 and mark the project output active, so the later
    // changes have open windows to close.
    hub().services().outputWindows->openOutputWindows();
    ASSERT_EQ(opens, 1);
    // Two changes in a row close the windows only once, and the project output stays inactive
    // until the delayed reopen.
    patcher->assignDestination({DestinationKind::virtualDisplay}, 0);
    patcher->assignDestination({DestinationKind::ndi}, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(hub().isProjectOutputActive());
    // The manual scheduler moves only when advanced. Nothing reopens at 99 ms, and one open at 199
    // ms puts the delay above 99 ms and at most 199 ms after the changes.
    steps.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(opens, 1);
    steps.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(opens, 2) << "one reopen for both changes";
    EXPECT_TRUE(hub().isProjectOutputActive());

    // With the windows closed by hand, a change schedules no reopen.
    hub().services().outputWindows->closeAllWindows();
    patcher->assignDestination({DestinationKind::virtualDisplay}, 1);
    steps.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(opens, 2) << "closed windows are not opened by a change";
}

// Opening the windows by hand within the 0.1 s used to add a second full set.
TEST_F(Patching, WindowsOpenedByHandBeforeTheReopenAreNotOpenedTwice)
{
    addOutputs(1);
    hub().services().outputWindows->openOutputWindows();
    // A format change on an output with open windows closes them and leaves a reopen pending.
    patcher->selectFormat(0, QStringLiteral("3840 x 2160 (4K Ultra HD)"));
    ASSERT_EQ(closes, 1);
    // Opening by hand before the delay runs out drops the pending reopen: opens ends at 2, not 3,
    // and isReopenPending turns false.
    hub().services().outputWindows->openOutputWindows();
    steps.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(opens, 2);
    EXPECT_FALSE(patcher->isReopenPending());
}

TEST_F(Patching, CustomSidesOutsideOneTo32768StoreNothing)
{
    addOutputs(1);
    // The preset writes resolution 1920 x 1080 with no custom sides, and the later width is
    // combined with that height.
    patcher->selectFormat(0, QStringLiteral("1920 x 1080 (1080p Full HD)"));
    const auto before = routing->canvasDisplays();
    // 0, -5 and 40000 fall outside 1 to 32768, so each setter returns false. The whole output list
    // still equals the snapshot, so nothing was partly written.
    for (qint64 side : {qint64(0), qint64(-5), qint64(40000)}) {
        EXPECT_FALSE(patcher->setCustomWidth(0, side)) << side;
        EXPECT_FALSE(patcher->setCustomHeight(0, side)) << side;
    }
    EXPECT_EQ(routing->canvasDisplays(), before);
    // An accepted width is stored and the resolution is rebuilt from it and the current height,
    // giving 1280 x 1080, while customHeight stays empty.
    EXPECT_TRUE(patcher->setCustomWidth(0, 1280));
    EXPECT_EQ(output(0).customWidth, 1280);
    EXPECT_EQ(output(0).resolution, "1280 x 1080");
    EXPECT_FALSE(output(0).customHeight);
}

TEST_F(Patching, FormatsWriteTheResolutionAndSwitchABoundDisplaysMode)
{
    addOutputs(1);
    patcher->selectFormat(0, QStringLiteral("1920 x 1080 (1080p Full HD)"));
    // Choosing the custom format copies the current 1920 x 1080 into both custom sides, so the
    // picture keeps its size and the label now reads custom.
    patcher->selectFormat(0, kCustomFormat);
    EXPECT_EQ(output(0).customWidth, 1920);
    EXPECT_EQ(output(0).customHeight, 1080);
    EXPECT_EQ(currentFormatLabel(&output(0)), kCustomFormat);

    modes.modes = {{3840, 2160, 30}, {3840, 2160, 60}, {1920, 1080, 60}};
    patcher->assignDestination({DestinationKind::physicalDisplay, 22}, 0);
    // A preset on an output bound to display 22 clears both custom sides. It calls the switcher
    // once, for display 22 with the 60 Hz mode, the faster of the two 3840 x 2160 modes listed.
    patcher->selectFormat(0, QStringLiteral("3840 x 2160 (4K Ultra HD)"));
    EXPECT_EQ(output(0).resolution, "3840 x 2160");
    EXPECT_FALSE(output(0).customWidth);
    EXPECT_FALSE(output(0).customHeight);
    ASSERT_EQ(modes.configured.size(), 1);
    EXPECT_EQ(modes.configured[0].first, 22u);
    EXPECT_EQ(modes.configured[0].second, (platform::DisplayMode{3840, 2160, 60}));
    // No listed mode is 1920 x 1200, so the switcher is not called again.
    patcher->selectFormat(0, QStringLiteral("1920 x 1200 (WUXGA)"));
    EXPECT_EQ(modes.configured.size(), 1) << "a size the display lacks leaves its mode";
}

TEST_F(Patching, ADisplayThatKeepsItsModeIsNamedInOneLine)
{
    struct Case {
        const char* what;
        QList<platform::DisplayMode> modes;
        bool refuses;
        QString reason;
        QString note;
    };
    const QList<platform::DisplayMode> offered{{1280, 720, 60, 7}, {1920, 1080, 60, 8}};
    // A listed 1280 x 720 mode switches with no note. A missing size, an empty mode list and a
    // refusal each give their own line. A non-empty unavailable reason wins even with modes
    // offered, and it becomes the note word for word.
    const Case cases[] = {
        {"switched", offered, false, {}, {}},
        {"size not offered", {{1920, 1080, 60, 8}}, false, {}, "No 1280 x 720 mode: the display keeps its mode."},
        {"no modes listed", {}, false, {}, "The display lists no modes: it keeps its mode."},
        {"refused", offered, true, {}, "The display refused 1280 x 720: it keeps its mode."},
        {"session cannot switch", offered, false, "This Wayland session cannot.", "This Wayland session cannot."},
    };
    addOutputs(2);
    // Each pass patches display 22 to output 0 again and selects 720p. Output 1 has no display, so
    // its note stays empty in every case.
    for (const Case& c : cases) {
        modes.modes = c.modes;
        modes.refuses = c.refuses;
        modes.reason = c.reason;
        patcher->assignDestination({DestinationKind::physicalDisplay, 22}, 0);
        patcher->selectFormat(0, QStringLiteral("1280 x 720 (720p HD)"));
        EXPECT_EQ(patcher->displayModeNote(0), c.note) << c.what;
        EXPECT_EQ(patcher->displayModeNote(1), QString()) << c.what << ": an output on no display";
    }
    // With the reason cleared and only 1080p listed, 720p leaves a note that the next, switchable
    // size must replace.
    modes.reason.clear();
    modes.modes = {{1920, 1080, 60, 8}};
    patcher->selectFormat(0, QStringLiteral("1280 x 720 (720p HD)"));
    ASSERT_FALSE(patcher->displayModeNote(0).isEmpty());
    patcher->selectFormat(0, QStringLiteral("1920 x 1080 (1080p Full HD)"));
    EXPECT_EQ(patcher->displayModeNote(0), QString()) << "a later size that switched replaces the line";
    patcher->assignDestination({DestinationKind::virtualDisplay, 0}, 0);
    EXPECT_EQ(patcher->displayModeNote(0), QString()) << "no display, no line";
}

TEST_F(Patching, TheSelectionIsMirroredAndClampedToTheOutputs)
{
    addOutputs(3);
    struct Case {
        qint64 routingSelection;
        qint64 expected;
    };
    // Selection 2 is kept, while 5 and -1 fall outside 0 to 2 and clamp to 0. The spy starts after
    // the routing's own write, so its one count is the write made by constructing the view model.
    for (const Case& c : {Case{2, 2}, Case{5, 0}, Case{-1, 0}}) {
        routing->setSelectedScreenIndex(c.routingSelection);
        QSignalSpy writes(routing.get(), &output::OutputRoutingManager::selectedScreenIndexChanged);
        OutputPatchBayViewModel model(*routing, nullptr);
        EXPECT_EQ(model.selectedOutputIndex(), c.expected) << c.routingSelection;
        EXPECT_EQ(routing->selectedScreenIndex(), c.expected);
        EXPECT_EQ(writes.count(), 1) << "opening writes the selection once";
    }
    // A fourth output lets the selection sit at 3. Cutting the list to two outputs clamps it to
    // the last one, 1, in both the model and the routing.
    routing->appendCanvasDisplay();
    OutputPatchBayViewModel model(*routing, nullptr);
    model.setSelectedOutputIndex(3);
    QList<model::CanvasDisplayConfig> two = routing->canvasDisplays().mid(0, 2);
    routing->setCanvasDisplays(two);
    EXPECT_EQ(model.selectedOutputIndex(), 1);
    EXPECT_EQ(routing->selectedScreenIndex(), 1);
    model.setSelectedOutputIndex(1);
    routing->appendCanvasDisplay();
    EXPECT_EQ(model.selectedOutputIndex(), 1) << "adding never moves the selection";
    const qint64 lastWritten = routing->selectedScreenIndex();
    // Emptying the outputs empties the model's selection, but the routing keeps the last index it
    // was given; a later new output is not selected by itself.
    routing->setCanvasDisplays({});
    EXPECT_FALSE(model.selectedOutputIndex());
    EXPECT_EQ(routing->selectedScreenIndex(), lastWritten) << "an empty selection is not written";
    routing->appendCanvasDisplay();
    EXPECT_FALSE(model.selectedOutputIndex());
}

}  // namespace
}  // namespace tv::ui
