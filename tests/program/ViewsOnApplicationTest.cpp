// The views on the windows main() builds (program::MainWindowAssembly on the
// composition root): a cue of the list dropped on the compositor timeline
// gets its waveform read; the media browser follows a theme change while it
// is shown, carries its tab symbols, lists the capture devices again on
// "Refresh" and comes back on Files at each entry into the compositor; the
// preferences window keeps the OSC port texts typed across categories and
// refills them from the listener when shown again; the NDI section writes
// the stream name when its editing ends and the custom size that the next
// canvas layout sends; the Art-Net universe is stored as typed and the
// field says when nothing can arrive on it; the routing manager offers the
// default output presets and keeps a stored list across starts.

#include "app/Application.h"
#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCServer.h"
#include "devices/NDIOutputManager.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "model/AppTheme.h"
#include "model/PlaylistItem.h"
#include "output/OutputRoutingManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistManager.h"
#include "program/MainWindowAssembly.h"
#include "support/TestSupport.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/browser/CompositorMediaBrowserView.h"
#include "ui/compositor/timeline/CompositorTimelineView.h"
#include "ui/compositor/timeline/TimelineDrops.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackArea.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/outputsettings/NDISettingsSectionView.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/preferences/OSCSettingsTab.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/SettingsTabKit.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using tv::test::waitUntil;

// Equal to within a step of 8-bit rounding per channel.
bool sameColour(const QColor& a, const QColor& b)
{
    // Each of red, green and blue may differ by at most 1, and alpha is not compared: (30,30,31)
    // matches (31,30,30), but (30,30,32) does not match (30,30,30).
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1;
}

// Used only for waits that load media, read waveforms or list devices; the other waits use the
// default deadline of waitUntil.
constexpr std::chrono::seconds kDeadline = tv::test::kApplicationStartDeadline;

// The application and the windows main() makes on it, the main window shown.
struct Windows {
    // `assembly` is declared after `application`, so `application` is already built when it is
    // passed here; swapping the two member declarations would hand the assembly an unbuilt
    // application.
    Windows() : assembly(application)
    {
        // The size is set before show() so the window is first exposed with room for the strip,
        // inspector and timeline the tests look for.
        window().resize(1400, 900);
        window().show();
    }
    MainWindow& window() const { return assembly.window(); }
    playout::PlaylistManager& hub() { return application.playlistManager(); }

    // The preferences window of the main window, shown, on `category`
    // chosen with a click in its sidebar.
    PreferencesWindow& preferencesOn(const QString& category)
    {
        // present() followed by the exposure wait makes the sidebar's visual rectangles valid
        // before the click below.
        PreferencesWindow& preferences = window().preferences();
        preferences.present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&preferences));
        QTreeView& sidebar = *preferences.sidebar();
        // The search is recursive and exact, so a category nested under a heading is found, while
        // a title that only starts with `category` is not.
        const QModelIndexList found = sidebar.model()->match(sidebar.model()->index(0, 0), Qt::DisplayRole, category,
                                                             1, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << category.toStdString();
        // When the category is missing, the failed expectation is recorded but the window is still
        // returned on whatever pane it showed, so callers must check currentPane() themselves.
        if (found.size() == 1) {
            // Scrolling first keeps the clicked point inside the viewport; a row below the visible
            // part would otherwise receive a click outside the list.
            sidebar.scrollTo(found.front());
            QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, sidebar.visualRect(found.front()).center());
        }
        return preferences;
    }

    // The media browser the monitor strip shows in compositor mode.
    CompositorMediaBrowserView* mediaBrowser() const
    {
        // Returns null while the monitor slot holds something else or the strip has not made its
        // browser yet, which is why callers poll it inside waitUntil.
        auto* strip = qobject_cast<MonitorsView*>(window().slotPanel(MainWindow::Slot::monitors));
        return strip ? qobject_cast<CompositorMediaBrowserView*>(strip->mediaBrowser()) : nullptr;
    }

    // Built before `assembly` because members are initialised in declaration order.
    app::Application application{ui::makeShellPresenters()};
    program::MainWindowAssembly assembly;
};

// Every test here builds its own Windows or Application inside the test body, so the default set
// in SetUp is already in place when the windows are made.
class ViewsOnApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also skips the test body, so no test in this fixture builds windows
        // without a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // No welcome sheet over the windows.
        ASSERT_TRUE(platform::UserDefaults::standard().setBool(u"hasCompletedFirstRun"_s, true).ok());
    }
};

// Typed into `field` as keys, then Return.
void typeAndReturn(QLineEdit& field, const QString& text)
{
    // selectAll makes the typed keys replace the field's text instead of inserting at the cursor;
    // the Return that follows is what commits the value.
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
}

TEST_F(ViewsOnApplication, ACueDroppedOnTheTimelineWithoutItsWaveformHasItRead)
{
    // A cue of the list whose waveform has not been read (dragged before
    // its loading ended): the clip kept an empty waveform.
    Windows windows;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.window()));
    // The cue is built directly rather than added through the project files, so nothing has read
    // its waveform, which the next assertion checks.
    model::PlaylistItem cue(QUrl::fromLocalFile(tv::test::fixtureFolder() + u"/audio_stereo_levels.wav"_s),
                            u"Levels"_s, model::MediaType::audio);
    ASSERT_TRUE(cue.audioEnvelopeLeft.empty());
    windows.hub().setItems({cue});
    auto* playlist = windows.window().findChild<PlaylistView*>();
    ASSERT_NE(playlist, nullptr);
    ASSERT_TRUE(waitUntil([&] { return playlist->listView()->model()->rowCount() == 1; }));
    // What a row of the cue list carries when it is dragged.
    const auto dragged = std::make_unique<QMimeData>();
    // The id is written in upper case without braces, and the same bytes go under plain text and
    // under the cue id type.
    const QByteArray id = cue.id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    dragged->setData(u"text/plain"_s, id);
    dragged->setData(QString::fromLatin1(timeline::kCueIDMimeType), id);

    compositor::StageCompositorViewModel& compositor = *windows.application.stageCompositor();
    windows.hub().setIsCompositorMode(true);
    timeline::CompositorTimelineView* timelineView = nullptr;
    // The last visible timeline view found wins; hidden views left in the widget tree are skipped.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* view : windows.window().findChildren<timeline::CompositorTimelineView*>()) {
            if (view->isVisible())
                timelineView = view;
        }
        return timelineView != nullptr;
    })) << "no timeline in compositor mode";
    timeline::TimelineTrackArea& area = *timelineView->trackArea();
    ASSERT_TRUE(waitUntil([&] { return area.isVisible() || timelineView->emptyState()->isVisible(); }));
    // With no track yet the timeline shows its empty state instead of the lane, so "Add Track" is
    // pressed to get a lane to drop on.
    if (!area.isVisible()) {
        for (QAbstractButton* button : timelineView->emptyState()->findChildren<QAbstractButton*>()) {
            if (button->text() == u"Add Track"_s)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return area.isVisible(); })) << "no track lane";
    }
    // Refreshing now lays out the lane before its rectangles are read, so the drop point lies on
    // the drawn bottom zone rather than on an old layout.
    area.refreshNow();
    // Two pixels past the header column, at the vertical middle of the bottom zone: the first
    // point of the lane's content area.
    const QPointF at(timeline::kHeaderColumnWidth + 2, area.bottomZoneRect().center().y());
    const std::size_t layersBefore = compositor.timeline().allLayers().size();
    // Enter, move and drop are sent synchronously to the viewport in the order a real drag
    // produces them; a drop without the earlier enter may not be accepted by the view.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(area.viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(area.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(area.viewport(), &drop);
    // Compared with the count taken just before the drop, so layers the compositor already held do
    // not satisfy the wait.
    ASSERT_TRUE(waitUntil([&] { return compositor.timeline().allLayers().size() == layersBefore + 1; }, kDeadline))
        << "the drop added no clip";
    // The layer is looked up again on each call, so no pointer into the timeline is kept across
    // the waits in which the timeline may change.
    const auto dropped = [&]() -> const model::Layer* {
        for (const model::CompositionTrack& track : compositor.timeline().tracks) {
            for (const model::Layer& layer : track.layers) {
                if (layer.source.name == cue.name)
                    return &layer;
            }
        }
        return nullptr;
    };
    ASSERT_NE(dropped(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return dropped() && !dropped()->source.audioEnvelopeLeft.empty(); }, kDeadline))
        << "the clip's waveform was never read";
    // Checked once, right after the left channel is filled, on the expectation that both channels
    // are read together.
    EXPECT_FALSE(dropped()->source.audioEnvelopeRight.empty());
    windows.hub().setIsCompositorMode(false);
}

TEST_F(ViewsOnApplication, TheMediaBrowserFollowsTheThemeShowsItsTabSymbolsAndStartsOnFilesAtEachEntry)
{
    Windows windows;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.window()));
    app::SettingsManager& settings = windows.application.settings();
    // The dark theme is set before compositor mode so the browser is created dark; the switch to
    // light below then tests a browser that is already shown.
    settings.setAppTheme(model::AppTheme::darkMode);
    windows.hub().setIsCompositorMode(true);
    // A QPointer becomes null when its browser is deleted, which the last part of the test relies
    // on.
    QPointer<CompositorMediaBrowserView> browser;
    ASSERT_TRUE(waitUntil([&] { return (browser = windows.mediaBrowser()) && browser->isVisible(); }, kDeadline))
        << "no media browser in compositor mode";
    EXPECT_EQ(browser->selectedTab(), MediaBrowserTab::files);

    // Each tab shows its symbol, in its title's colour.
    for (const MediaBrowserTab tab : kAllMediaBrowserTabs) {
        auto* button = browser->findChild<QToolButton*>(u"tab:"_s + rawValue(tab));
        ASSERT_NE(button, nullptr);
        const QImage symbol = button->icon().pixmap(16).toImage();
        ASSERT_FALSE(symbol.isNull()) << rawValue(tab).toStdString() << " has no symbol";
        // Only the Files tab, selected on entry, has a colour to look for; the other tabs get
        // transparent, whose alpha of 0 skips the pixel scan.
        const QColor ink = tab == MediaBrowserTab::files ? system_color::cyan() : Qt::transparent;
        if (ink.alpha() > 0) {
            bool inked = false;
            for (int y = 0; y < symbol.height() && !inked; ++y) {
                for (int x = 0; x < symbol.width() && !inked; ++x)
                    inked = symbol.pixelColor(x, y).alpha() == 255 && symbol.pixelColor(x, y).rgb() == ink.rgb();
            }
            EXPECT_TRUE(inked) << "the selected tab's symbol is not cyan";
        }
    }

    // Above the tabs lies the pane's own surface; the Files header under them.
    const auto surfaceOf = [](model::AppTheme theme) { return toQColor(model::surfaceColor(theme)); };
    // If the two theme surfaces were equal, the colour waits below would pass without any redraw
    // happening.
    ASSERT_NE(surfaceOf(model::AppTheme::darkMode), surfaceOf(model::AppTheme::lightMode));
    const auto paneSurface = [&] {
        const QImage shot = browser->grab().toImage();
        // Row 3 at mid-width lies above the tab buttons, on the pane's own background.
        return shot.pixelColor(shot.width() / 2, 3);
    };
    const auto filesHeader = [&] {
        auto* header = browser->findChild<QWidget*>(u"filesHeader"_s);
        // Returns a default QColor while the header does not exist, so the wait keeps polling
        // until it does.
        return header ? header->grab().toImage().pixelColor(2, 2) : QColor();
    };
    ASSERT_TRUE(waitUntil([&] { return sameColour(paneSurface(), surfaceOf(model::AppTheme::darkMode)); }))
        << paneSurface().name().toStdString();
    settings.setAppTheme(model::AppTheme::lightMode);
    EXPECT_TRUE(waitUntil([&] { return sameColour(paneSurface(), surfaceOf(model::AppTheme::lightMode)); }))
        << "the shown browser kept the dark surface: " << paneSurface().name().toStdString();
    EXPECT_TRUE(waitUntil([&] { return sameColour(filesHeader(), surfaceOf(model::AppTheme::lightMode)); }))
        << "the Files tab kept the dark surface: " << filesHeader().name().toStdString();

    // The Live Capture tab lists the devices again on "Refresh".
    QTest::mouseClick(browser->findChild<QToolButton*>(u"tab:Live Capture"_s), Qt::LeftButton);
    ASSERT_EQ(browser->selectedTab(), MediaBrowserTab::capture);
    devices::VideoCaptureDeviceDiscovery& cameras = *windows.application.captureDiscovery();
    // The spy is attached before Refresh is clicked, so the emission that Refresh causes is
    // counted.
    QSignalSpy listed(&cameras, &devices::VideoCaptureDeviceDiscovery::availableDevicesChanged);
    auto* refresh = browser->findChild<QPushButton*>(u"refreshSources"_s);
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return listed.count() > 0; }, kDeadline)) << "Refresh listed no devices";

    // Leaving the compositor lets the browser go; the next entry makes a new one on Files.
    windows.hub().setIsCompositorMode(false);
    windows.hub().setIsCompositorMode(true);
    CompositorMediaBrowserView* again = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (again = windows.mediaBrowser()) && again->isVisible(); }));
    EXPECT_EQ(again->selectedTab(), MediaBrowserTab::files) << "the browser came back on the tab left";
    EXPECT_TRUE(waitUntil([&] { return browser.isNull(); })) << "the browser left behind lives on";
    // Compositor mode off and the dark theme restore the state the test began by setting.
    windows.hub().setIsCompositorMode(false);
    settings.setAppTheme(model::AppTheme::darkMode);
}

TEST_F(ViewsOnApplication, PreferencesKeepATypedOSCPortAcrossCategoriesAndRefillItWhenShownAgain)
{
    Windows windows;
    control::ExternalControlManager& control = *windows.application.externalControl();
    // The server's running port is kept as text, to compare with the field and, via toInt, with
    // the server after typing.
    const QString live = QString::number(control.oscServer().port());
    PreferencesWindow& preferences = windows.preferencesOn(u"OSC / UDP Controls"_s);
    auto* osc = qobject_cast<OSCSettingsTab*>(preferences.currentPane());
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->portField()->text(), live);
    EXPECT_EQ(osc->feedbackPortField()->text(), QString::number(control.oscFeedbackManager().targetPort()));

    // Typed, not applied: a visit to another category keeps it (it gave way to the live port).
    osc->portField()->setFocus();
    osc->portField()->selectAll();
    // Keys are typed with no Return, so the value stays typed but is not committed.
    QTest::keyClicks(osc->portField(), u"9100"_s);
    windows.preferencesOn(u"MIDI Controls"_s);
    ASSERT_NE(preferences.currentPane(), nullptr);
    windows.preferencesOn(u"OSC / UDP Controls"_s);
    // The pane is fetched again after the category round trip, so a pane rebuilt on return is
    // still found.
    osc = qobject_cast<OSCSettingsTab*>(preferences.currentPane());
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->portField()->text(), u"9100"_s);
    // The typed 9100 must not reach the server: without a Return it stays text in the field.
    EXPECT_EQ(control.oscServer().port(), live.toInt()) << "the typed port was applied";

    // Shown again, the window shows what the listener runs on.
    preferences.close();
    // The window is hidden before present() so that the second showing refills the field from the
    // listener.
    ASSERT_TRUE(waitUntil([&] { return !preferences.isVisible(); }));
    preferences.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preferences));
    osc = qobject_cast<OSCSettingsTab*>(preferences.currentPane());
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->portField()->text(), live);
    preferences.close();
}

TEST_F(ViewsOnApplication, TheNDISectionWritesTheNameWhenEditingEndsAndACustomSizeTheNextLayoutSends)
{
    Windows windows;
    devices::NDIOutputManager& ndi = *windows.application.ndiOutput();
    // The name and size fields are only used while NDI output is enabled.
    ndi.setEnabled(true);  // what routing an output to NDI does
    PreferencesWindow& preferences = windows.preferencesOn(u"NDI Output"_s);
    auto* section = qobject_cast<NDISettingsSectionView*>(preferences.currentPane());
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return section->nameField()->isVisible(); }));

    QSignalSpy names(&ndi, &devices::NDIOutputManager::ndiNameChanged);
    QLineEdit& name = *section->nameField();
    name.setFocus();
    name.selectAll();
    QTest::keyClicks(&name, u"Stage Left"_s);
    // Zero emissions while typing shows that the name is written only when editing ends.
    EXPECT_EQ(names.count(), 0) << "a name was written per keystroke";
    QTest::keyClick(&name, Qt::Key_Return);
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(ndi.ndiName(), u"Stage Left"_s);

    QComboBox& sizes = *section->resolutionMenu();
    const int custom = sizes.findText(u"Custom NDI Resolution..."_s);
    ASSERT_GE(custom, 0);
    // setCurrentIndex alone does not emit activated(), which Qt sends only for user choices, so
    // the signal is emitted by hand to trigger the section's reaction.
    sizes.setCurrentIndex(custom);
    Q_EMIT sizes.activated(custom);
    ASSERT_TRUE(waitUntil([&] { return section->customSizeRow()->isVisible(); })) << "no width and height";
    typeAndReturn(*section->customWidthField(), u"1280"_s);
    typeAndReturn(*section->customHeightField(), u"720"_s);
    EXPECT_EQ(ndi.customNDIWidth(), 1280);
    EXPECT_EQ(ndi.customNDIHeight(), 720);
    // The custom size reaches the NDI target only through the next canvas layout computation,
    // which is started here by hand.
    windows.application.routingManager()->recomputeEffectiveCanvasSize();
    EXPECT_EQ(ndi.targetCanvasWidth(), 1280);
    EXPECT_EQ(ndi.targetCanvasHeight(), 720);
    // Disabling NDI and going back to the "same as HDMI" preset keeps the custom size from
    // carrying over into later tests.
    ndi.setEnabled(false);
    ndi.setNdiResolutionPreset(QString::fromLatin1(devices::kPresetSameAsHDMIOutput));
    preferences.close();
}

TEST_F(ViewsOnApplication, TheArtNetUniverseIsStoredAsTypedAndTheFieldSaysWhenNothingCanArrive)
{
    Windows windows;
    control::ExternalControlManager& control = *windows.application.externalControl();
    ASSERT_NE(control.artNet(), nullptr);
    PreferencesWindow& preferences = windows.preferencesOn(u"DMX Controls"_s);
    // NumberTextField is passed to typeAndReturn below, so it is a QLineEdit.
    auto* universe = preferences.currentPane()->findChild<NumberTextField*>(u"universe"_s);
    auto* note = preferences.currentPane()->findChild<QLabel*>(u"universeNote"_s);
    ASSERT_NE(universe, nullptr);
    ASSERT_NE(note, nullptr);
    typeAndReturn(*universe, u"40000"_s);
    // 40000 is stored as typed rather than refused or clamped, and the note names that number.
    EXPECT_EQ(control.artNet()->targetUniverse(), 40000) << "refused in silence";
    EXPECT_TRUE(waitUntil([&] { return note->isVisible(); }));
    EXPECT_TRUE(note->text().contains(u"40000"_s));
    typeAndReturn(*universe, u"3"_s);
    EXPECT_EQ(control.artNet()->targetUniverse(), 3);
    EXPECT_TRUE(waitUntil([&] { return !note->isVisible(); }));
    // Setting the universe back to 0 leaves the stored value as it was before the test.
    typeAndReturn(*universe, u"0"_s);
    preferences.close();
}

TEST_F(ViewsOnApplication, TheRoutingManagerOffersTheDefaultPresetsAndKeepsAStoredListAcrossStarts)
{
    (void)platform::UserDefaults::standard().remove(u"customOutputPresets"_s);
    std::vector<model::OutputPreset> mine;
    {
        app::Application application{ui::makeShellPresenters()};
        const std::vector<model::OutputPreset>& offered = application.routingManager()->outputPresets();
        // Five defaults, ordered from "Multi-Stage Triple" to "Default (Single)".
        ASSERT_EQ(offered.size(), 5U);
        EXPECT_EQ(offered.front().name, u"Multi-Stage Triple"_s);
        EXPECT_EQ(offered.back().name, u"Default (Single)"_s);
        // The stored list is one built-in preset plus a new one with a fresh id, so a restart that
        // fell back to the defaults would not match it.
        mine = {offered[1], {QUuid::createUuid(), u"Balcony"_s, u"rectangle.portrait"_s}};
        application.routingManager()->setOutputPresets(mine);
    }
    // The first application was destroyed when its scope ended, so this one can only get the list
    // from what was stored.
    app::Application restarted{ui::makeShellPresenters()};
    EXPECT_EQ(restarted.routingManager()->outputPresets(), mine);
    (void)platform::UserDefaults::standard().remove(u"customOutputPresets"_s);
}

}  // namespace
}  // namespace tv::ui
