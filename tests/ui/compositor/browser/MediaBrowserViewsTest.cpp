// The media browser pane and its tabs on an editing model: the tab bar's
// looks and width bounds, the Files tab's states (scanning, list, empty,
// unreadable), double-clicks on folders, files and sequences, drag
// payloads, the Generators and Live Capture rows and what they add.

#include "compositor/StageCompositorFakes.h"
#include "devices/capture/FakeCaptureBackend.h"
#include "devices/frameshare/SyphonServerDiscovery.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "model/ImageSequenceDescriptor.h"
#include "support/TestSupport.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/CompositorGeneratorsBrowserView.h"
#include "ui/compositor/browser/CompositorLiveCaptureBrowserView.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/compositor/browser/CompositorMediaBrowserView.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"
#include "ui/compositor/browser/MediaBrowserItemRow.h"
#include "ui/compositor/browser/MediaBrowserPayloads.h"
#include "ui/compositor/browser/SourceItemRow.h"
#include "ui/compositor/timeline/TimelineDrops.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHoverEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QToolButton>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using compositor::editing_test::CompositorRig;
using compositor::editing_test::compositionOf;
using compositor::editing_test::undoSteps;

// Collects the listed names in order, for one comparison of what a listing shows.
QStringList listedNames(const std::vector<MediaBrowserItem>& items)
{
    QStringList list;
    for (const MediaBrowserItem& item : items)
        list << item.name;
    return list;
}

// Builds a compositor rig's model and its view state, plus a Files store, favourites and the pools
// that the browser's tabs run their scans on.
struct PaneRig : CompositorRig {
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    // Built on `model`, so it is declared after it and destroyed before it.
    std::unique_ptr<CompositorViewState> viewState;  // the model's
    // A store for the browser alone, separate from the one the view state takes.
    std::unique_ptr<platform::UserDefaults> browserDefaults = platform::UserDefaults::temporary();
    MediaBrowserFavoritesManager favourites{browserDefaults.get()};
    // Limited to one thread, so folder scans answer in the order asked.
    QThreadPool scanThread;
    // Runs the NDI scans of the Live Capture tab.
    QThreadPool ndiThread;
    // What the next NDI scan returns; read when the scan runs, so a change takes effect at the
    // next refresh.
    QStringList ndiAnswer;
    // The Files tab's fallback folder, read through `this` whenever it is asked for, so setting it
    // after filesOptions() still counts.
    QString folder;

    // The single-thread limit is set before the model or any view can queue a scan.
    explicit PaneRig(model::CompositionTimeline timeline = {})
    {
        scanThread.setMaxThreadCount(1);
        model = make(std::move(timeline));
        // The view state takes the base rig's store, not the browser's.
        viewState = std::make_unique<CompositorViewState>(*model, CompositorViewState::Options{defaults.get()});
    }
    // Options for a Files tab on this rig's store, favourites, scan pool and fallback folder.
    FileBrowserViewModel::Options filesOptions()
    {
        FileBrowserViewModel::Options options;
        options.defaults = browserDefaults.get();
        options.favorites = &favourites;
        options.scanThread = &scanThread;
        // Captures `this`, not a copy of the folder, unlike the lambda in the model tests' rig.
        options.fallbackFolder = [this] { return folder; };
        return options;
    }
    // Options for a Live Capture tab whose NDI scan returns `ndiAnswer` on `ndiThread`.
    CompositorLiveCaptureBrowserView::Options captureOptions()
    {
        CompositorLiveCaptureBrowserView::Options options;
        // The shared server discovery is what the tab lists under this option.
        options.pipeWire = &devices::SyphonServerDiscovery::shared();
        // Runs on `ndiThread`; the test sets the answer it gives.
        options.scanNDI = [this] { return ndiAnswer; };
        options.workers = &ndiThread;
        return options;
    }
    // Waits for both pools, delivers the answers they posted, runs the events those cause, then
    // lets the base rig settle.
    void settle()
    {
        scanThread.waitForDone();
        // Both pools are waited on before posted events are delivered, so no answer arrives after
        // this returns.
        ndiThread.waitForDone();
        QCoreApplication::sendPostedEvents();
        // Delivering answers can queue paints and timers; these run them.
        QCoreApplication::processEvents();
        CompositorRig::settle();
    }
    // Shows a files pane `height` tall with `loader`, its folder listed
    // and its rows painted once (which asks for their previews).
    void show(CompositorLocalFilesBrowserView& view, MediaThumbnailLoader& loader, int height)
    {
        // Set before the pane is shown, so its first paint can already ask for previews.
        view.setThumbnailLoader(loader);
        view.resize(300, height);
        view.show();
        // A window not yet exposed paints nothing, and so asks for nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        // A synchronous repaint, so the rows on screen ask for their previews before this returns.
        view.list()->viewport()->repaint();
    }
    // Until every preview the pane asked for has been answered and shown.
    static void deliverPreviews(CompositorLocalFilesBrowserView& view, QThreadPool& loaderThreads)
    {
        // Fails the calling test if requests are still pending after the wait.
        ASSERT_TRUE(tv::test::waitUntil([&] { return view.pendingPreviews().isEmpty(); }));
        // Answers come from the loader's threads: waiting for them and then delivering posted
        // events puts every answer into the rows.
        loaderThreads.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// Selected tabs and chips draw in cyan: text in cyan, a fill of cyan at 20 % (25 % for a chip)
// and, for tabs, a border at 60 %. An unselected tab keeps the given colour, with a faint white
// fill and no border. Raw tab values round-trip, and the lookup is case-sensitive.
TEST(MediaBrowserLooks, TabsAndChipsShowTheSelectionInCyan)
{
    const QColor grey(150, 150, 150);
    const QColor cyan = system_color::cyan();
    // Selected tab: cyan text, fill and border.
    EXPECT_EQ(tabLook(true, grey), (ChipLook{cyan, withAlpha(cyan, 0.2), withAlpha(cyan, 0.6)}));
    // Unselected tab: the given grey, white at 4 % and a transparent border.
    EXPECT_EQ(tabLook(false, grey), (ChipLook{grey, withAlpha(Qt::white, 0.04), Qt::transparent}));
    EXPECT_EQ(chipLook(true, grey).fill, withAlpha(cyan, 0.25));
    for (const MediaBrowserTab tab : kAllMediaBrowserTabs)
        EXPECT_EQ(mediaBrowserTabFromRawValue(rawValue(tab)), tab);
    // A lowercase raw value is not a tab.
    EXPECT_FALSE(mediaBrowserTabFromRawValue(u"files"_s));
}

// The pane opens on Files and keeps its width within its bounds. Leaving the Files tab and coming
// back builds a new Files view, which starts with an empty search.
TEST(CompositorMediaBrowserView, StartsOnFilesKeepsItsWidthBoundsAndRebuildsATabOnReturn)
{
    QTemporaryDir dir;
    PaneRig rig;
    rig.folder = dir.path();
    CompositorMediaBrowserView pane(*rig.viewState, {rig.filesOptions(), rig.captureOptions()});
    pane.resize(1000, 500);
    pane.show();
    rig.settle();
    // The first tab is Files.
    EXPECT_EQ(pane.selectedTab(), MediaBrowserTab::files);
    // A resize wider than the bound stops at the maximum width.
    EXPECT_EQ(pane.width(), kMediaBrowserMaxWidth);
    pane.resize(100, 500);
    // A resize narrower than the bound stops at the minimum width.
    EXPECT_EQ(pane.width(), kMediaBrowserMinWidth);
    auto* files = qobject_cast<CompositorLocalFilesBrowserView*>(pane.tabView());
    ASSERT_NE(files, nullptr);
    files->browser().setSearchQuery(u"abc"_s);
    // Tab buttons are found by the object name tab: plus the tab's raw value.
    QTest::mouseClick(pane.findChild<QToolButton*>(u"tab:Live Capture"_s), Qt::LeftButton);
    EXPECT_EQ(pane.selectedTab(), MediaBrowserTab::capture);
    EXPECT_NE(qobject_cast<CompositorLiveCaptureBrowserView*>(pane.tabView()), nullptr);
    // Back to Files; the settle below lets its new scan answer.
    QTest::mouseClick(pane.findChild<QToolButton*>(u"tab:Files"_s), Qt::LeftButton);
    rig.settle();
    // Fetched again: the earlier pointer belonged to the view that was replaced.
    files = qobject_cast<CompositorLocalFilesBrowserView*>(pane.tabView());
    ASSERT_NE(files, nullptr);
    // The search typed before is gone, so the view was rebuilt, not kept.
    EXPECT_EQ(files->browser().searchQuery(), u""_s);
}

// Each tab button draws its symbol beside its title, in cyan when selected and in the theme's
// secondary colour otherwise. The icon is compared pixel for pixel with the symbol drawn in that
// colour.
TEST(CompositorMediaBrowserView, EveryTabShowsItsSymbolInItsTitlesColour)
{
    QTemporaryDir dir;
    PaneRig rig;
    rig.folder = dir.path();
    CompositorMediaBrowserView pane(*rig.viewState, {rig.filesOptions(), rig.captureOptions()});
    const struct {
        MediaBrowserTab tab;
        Symbol symbol;
    } cases[] = {
        {MediaBrowserTab::files, Symbol::folder},
        {MediaBrowserTab::capture, Symbol::videoBadgeWaveform},
        {MediaBrowserTab::generators, Symbol::sparklesRectangleStack},
    };
    // Secondary colour of the current theme, for every unselected tab.
    const QColor secondary = BrowserLooks::of(*rig.viewState).secondary;
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.tab).toStdString());
        EXPECT_EQ(symbol(c.tab), c.symbol);
        auto* button = pane.findChild<QToolButton*>(u"tab:"_s + rawValue(c.tab));
        ASSERT_NE(button, nullptr);
        // Symbol and title side by side.
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // Only Files is selected on a new pane.
        const QColor ink = c.tab == MediaBrowserTab::files ? system_color::cyan() : secondary;
        // The icon as the button draws it, at the button's icon size.
        const QImage drawn = button->icon().pixmap(button->iconSize()).toImage();
        // The same symbol drawn at that size in the expected colour.
        const QImage expected = SymbolIcon(c.symbol).pixmap(ink, button->iconSize().width()).toImage();
        ASSERT_FALSE(drawn.isNull());
        // Both are converted to one format, so a difference in pixel format alone does not fail.
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
}

// For each tab in turn: dark theme, select the tab, check the pane's top strip and the tab's
// header show the dark surface, then switch to light and check both follow, as do the unselected
// tabs' symbols.
TEST(CompositorMediaBrowserView, ATabsViewAndThePaneTakeANewThemeWhileShown)
{
    // The browser read its colours once: a theme chosen while it was shown left it dark.
    QTemporaryDir dir;
    PaneRig rig;
    rig.folder = dir.path();
    CompositorMediaBrowserView pane(*rig.viewState, {rig.filesOptions(), rig.captureOptions()});
    pane.resize(300, 500);
    pane.show();
    rig.settle();
    // In 8 bits, as the grab has them.
    const auto surfaceAt = [](QWidget& widget, QPoint at) { return widget.grab().toImage().pixel(at); };
    // The dark and light surfaces in 8-bit colour, comparable with grabbed pixels.
    const QRgb dark = toQColor(model::surfaceColor(model::AppTheme::darkMode)).rgb();
    const QRgb light = toQColor(model::surfaceColor(model::AppTheme::lightMode)).rgb();
    // Two different colours, so the checks below can tell whether anything followed the theme.
    ASSERT_NE(dark, light);
    for (const MediaBrowserTab tab : kAllMediaBrowserTabs) {
        SCOPED_TRACE(rawValue(tab).toStdString());
        // The theme is set on the rig's host, and `changed()` tells those watching it.
        rig.host->theme = model::AppTheme::darkMode;
        rig.host->changed();
        // Each round starts the selected tab on the dark theme.
        pane.selectTab(tab);
        rig.settle();
        // The header strip of every tab is on the surface colour.
        const QList<QWidget*> headers =
            pane.tabView()->findChildren<QWidget*>(QRegularExpression(u"^(filesHeader|captureHeader)$"_s));
        // The generators tab has neither header name, so its view itself is probed.
        QWidget& probed = headers.isEmpty() ? *pane.tabView() : *headers.front();
        // y = 3 is within the pane's top strip.
        ASSERT_EQ(surfaceAt(pane, QPoint(pane.width() / 2, 3)), dark);
        ASSERT_EQ(surfaceAt(probed, QPoint(2, 2)), dark);
        rig.host->theme = model::AppTheme::lightMode;
        rig.host->changed();
        rig.settle();
        // Only a pane that reads its colours again on a theme change passes here.
        EXPECT_EQ(surfaceAt(pane, QPoint(pane.width() / 2, 3)), light) << "the pane kept its colours";
        EXPECT_EQ(surfaceAt(probed, QPoint(2, 2)), light) << "the tab's view kept its colours";
        // The unselected tabs' symbols take the new secondary colour.
        const QColor secondary = BrowserLooks::of(*rig.viewState).secondary;
        // The selected tab's symbol is cyan whatever the theme; only the others are checked here.
        for (const MediaBrowserTab other : kAllMediaBrowserTabs) {
            if (other == tab)
                continue;
            auto* button = pane.findChild<QToolButton*>(u"tab:"_s + rawValue(other));
            EXPECT_EQ(button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32),
                      SymbolIcon(symbol(other)).pixmap(secondary, button->iconSize().width()).toImage().convertToFormat(
                          QImage::Format_ARGB32));
        }
    }
}

// At the narrowest and widest pane, each chip keeps its full size and every chip and tab keeps
// room for its whole title.
TEST(CompositorMediaBrowserView, TabsAndCategoryChipsShowTheirWholeNamesAtEveryBrowserWidth)
{
    QTemporaryDir dir;
    PaneRig rig;
    rig.folder = dir.path();
    CompositorMediaBrowserView pane(*rig.viewState, {rig.filesOptions(), rig.captureOptions()});
    pane.show();
    rig.settle();
    // The two width bounds are the extreme cases.
    for (const int width : {kMediaBrowserMinWidth, kMediaBrowserMaxWidth}) {
        pane.resize(width, 600);
        QCoreApplication::processEvents();
        // Chips and tabs are found by the object-name prefixes chip: and tab:.
        const QList<QToolButton*> chips = pane.findChildren<QToolButton*>(QRegularExpression(u"^(chip|tab):"_s));
        // Six category chips and three tabs.
        ASSERT_EQ(chips.size(), 6 + 3);
        for (QToolButton* chip : chips) {
            // The chips scroll and keep their whole size; the tabs share the bar but keep room for their names.
            if (chip->objectName().startsWith(u"chip:"_s)) {
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString() << " at " << width;
            }
            // The title's advance width plus 4 pixels is the least that shows it whole.
            EXPECT_GE(chip->width(), QFontMetrics(chip->font()).horizontalAdvance(chip->text()) + 4)
                << chip->text().toStdString() << " is cut short at " << width;
        }
    }
}

// The text of the label child with object name `name`.
QString pageText(const CompositorLocalFilesBrowserView& view, const char* name)
{
    return view.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The stacked content shows scanning, then the list, then an empty state whose title says why
// there is nothing to show: no search match, no media, or an unreadable folder with its reason and
// a way out.
TEST(CompositorLocalFilesBrowserView, EmptyStatesSayWhyAndTheFooterCountsFilesOnly)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"sub1"_s);
    QDir(dir.path()).mkdir(u"sub2"_s);
    PaneRig rig;
    rig.folder = dir.path();
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    view.show();
    auto* content = view.findChild<QStackedWidget*>(u"filesContent"_s);
    // Page 0 is the scanning state, before the first scan answers.
    EXPECT_EQ(content->currentIndex(), 0);  // scanning
    rig.settle();
    // The two subfolders are listed, so the list page shows.
    EXPECT_EQ(content->currentWidget(), view.list());
    // Folders are not counted as media.
    EXPECT_EQ(pageText(view, "footerCount"), u"0 media files"_s);
    view.browser().setSearchQuery(u"zzz"_s);
    // A search with no match gets its own title and a symbol.
    EXPECT_EQ(pageText(view, "emptyTitle"), u"No matching files"_s);
    EXPECT_FALSE(view.findChild<QLabel*>(u"emptySymbol"_s)->pixmap().isNull());
    view.browser().setSearchQuery(u""_s);
    view.browser().setSelectedCategory(MediaCategoryFilter::favorites);
    // Favourites with no starred files in the folder read as no media.
    EXPECT_EQ(pageText(view, "emptyTitle"), u"No media files in folder"_s);

    // The folder goes away: the empty state names the reason, not "no media".
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    // A refresh rescans the folder, which is now gone.
    view.browser().refresh();
    rig.settle();
    // A scan problem replaces the no-media title.
    EXPECT_EQ(pageText(view, "emptyTitle"), u"Cannot read this folder"_s);
    EXPECT_EQ(pageText(view, "emptyReason"), u"It no longer exists."_s);
    // The unreadable state offers a button to choose another folder.
    EXPECT_NE(view.findChild<QWidget*>(u"chooseAnotherFolder"_s), nullptr);
}

// Double-clicking a file or sequence adds a layer at the playhead; double-clicking a folder opens
// it.
TEST(CompositorLocalFilesBrowserView, DoubleClicksOpenFoldersAndAddFilesAndSequencesAtThePlayhead)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"sub"_s);
    const QString fixtures = tv::test::fixtureFolder();
    const QString clip = fixtures + u"/media_info/upright.mp4"_s;
    if (!QFileInfo::exists(clip))
        GTEST_SKIP() << "no fixture clip";
    ASSERT_TRUE(QFile::copy(clip, dir.filePath(u"clip.mp4"_s)));
    for (const char* name : {"shot_0001.png", "shot_0002.png", "shot_0003.png"}) {
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::red);
        ASSERT_TRUE(frame.save(dir.filePath(QString::fromLatin1(name))));
    }
    // One empty track to add the layers to.
    PaneRig rig(compositionOf({{}}));
    rig.folder = dir.path();
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    view.show();
    rig.settle();
    const std::vector<MediaBrowserItem> items = view.browser().items();
    // The three PNG frames make one sequence entry after the folder and the clip.
    ASSERT_EQ(listedNames(items), (QStringList{u"sub"_s, u"clip"_s, u"shot_[0001-0003].png"_s}));
    // The playhead at 2 s, where added layers start.
    rig.model->setScrubTime(false, 2.0);
    view.activate(items[1]);
    view.activate(items[2]);
    rig.settle();
    // Both additions went to the one track.
    const auto& layers = rig.model->timeline().tracks[0].layers;
    ASSERT_EQ(layers.size(), 2u);
    // The clip starts at the playhead.
    EXPECT_EQ(layers[0].timelineIn, 2.0);
    EXPECT_EQ(layers[1].source.mediaType, model::MediaType::imageSequence);
    // Activating the folder entry navigates into it.
    view.activate(items[0]);
    rig.settle();
    EXPECT_EQ(view.browser().currentDirectoryURL().toLocalFile(), dir.filePath(u"sub"_s));
}

// A folder row drags its own url. A selection that includes a sequence drags one url, the
// sequence's first frame, even with the folder selected too.
TEST(CompositorLocalFilesBrowserView, RowsDragOneLocalURLAndASequenceDragsItsFirstFrame)
{
    MediaBrowserListModel rows;
    MediaBrowserItem folder;
    folder.url = QUrl::fromLocalFile(u"/m/sub"_s);
    folder.isDirectory = true;
    MediaBrowserItem sequence;
    sequence.url = QUrl::fromLocalFile(u"/m"_s);
    sequence.mediaType = model::MediaType::imageSequence;
    // Two frame urls; only the first is dragged.
    sequence.sequenceDescriptor.emplace();
    sequence.sequenceDescriptor->frameURLs = {QUrl::fromLocalFile(u"/m/s_01.png"_s),
                                              QUrl::fromLocalFile(u"/m/s_02.png"_s)};
    rows.setItems({folder, sequence});
    // mimeData returns a new object that the caller owns, so the unique_ptr deletes it.
    const std::unique_ptr<QMimeData> folderData(rows.mimeData({rows.index(0)}));
    EXPECT_EQ(folderData->urls(), QList<QUrl>{folder.url});
    // The sequence's index is listed first, ahead of the folder's.
    const std::unique_ptr<QMimeData> sequenceData(rows.mimeData({rows.index(1), rows.index(0)}));
    EXPECT_EQ(sequenceData->urls(), QList<QUrl>{QUrl::fromLocalFile(u"/m/s_01.png"_s)});
    // Sequences take purple as their kind colour.
    EXPECT_EQ(mediaKindColour(model::MediaType::imageSequence), system_color::purple());
    EXPECT_EQ(mediaRowTooltip(folder), u"Double-click to open folder"_s);
}

// The list view's model, cast to the type the pane gives it.
MediaBrowserListModel& listModel(const CompositorLocalFilesBrowserView& view)
{
    return *static_cast<MediaBrowserListModel*>(view.list()->model());
}

// The rows on screen ask for previews. Rows scrolled away drop their requests before the held
// loader thread reaches them, so only the rows shown last are read.
TEST(CompositorLocalFilesBrowserView, ARowScrolledAwayBeforeItsPreviewStartsIsNeverRead)
{
    QTemporaryDir dir;
    // 300 stills: far more rows than a 500-pixel pane shows.
    for (int i = 0; i < 300; ++i) {
        QImage still(8, 8, QImage::Format_RGB32);
        still.fill(Qt::green);
        // The number first: numbered frames would group into one sequence.
        ASSERT_TRUE(still.save(dir.filePath(u"%1 still.png"_s.arg(i, 3, 10, QLatin1Char('0')))));
    }
    PaneRig rig;
    rig.folder = dir.path();
    // One loader thread, held until the list has scrolled.
    QThreadPool loaderThread;
    // One thread, which the task below holds, so no preview load can start until it is released.
    loaderThread.setMaxThreadCount(1);
    // Starts with no permit, so the first acquire blocks.
    QSemaphore gate;
    // Occupies the loader's only thread until the gate is released.
    loaderThread.start([&gate] { gate.acquire(); });
    MediaThumbnailLoader loader(&loaderThread);
    // Whatever happens below, the held thread ends and answers while the loader lives.
    const auto drain = [&] {
        // Releases only when no permit is waiting, then waits for every queued load and delivers
        // its answer.
        if (gate.available() == 0)
            gate.release();
        loaderThread.waitForDone();
        QCoreApplication::sendPostedEvents();
    };
    // Runs `drain` when the test ends, even after an early ASSERT. Declared after `loader` and
    // destroyed in reverse order, so it runs while the loader still exists and after the view is
    // gone.
    const std::unique_ptr<void, std::function<void(void*)>> drained(&loader, [&](void*) { drain(); });
    // Built after `drained`, so it is destroyed before the drain.
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    rig.show(view, loader, 500);
    // The requests made by the first paint, held on the blocked thread.
    const QList<QUuid> firstPage = view.pendingPreviews();
    ASSERT_FALSE(firstPage.isEmpty());
    // Fewer than 40 out of 300: only the rows on screen asked.
    ASSERT_LT(firstPage.size(), 40) << "only the rows on screen ask";

    // The same model the view paints from.
    MediaBrowserListModel& rows = listModel(view);
    // To the last row, so every row of the first page leaves the screen.
    view.list()->scrollTo(rows.index(rows.rowCount() - 1));
    ASSERT_GT(view.list()->verticalScrollBar()->value(), 0);
    // Paints the last page now, so its rows ask.
    view.list()->viewport()->repaint();
    // After the scroll, the pending requests are only those of the rows now shown.
    const QList<QUuid> lastPage = view.pendingPreviews();
    for (const QUuid& id : firstPage)
        EXPECT_FALSE(lastPage.contains(id)) << "a row scrolled away keeps no request";
    // Lets the held thread go, runs the queued loads and delivers their answers.
    drain();
    // A first-page row with a preview would mean its file was read after it left.
    for (const QUuid& id : firstPage)
        EXPECT_TRUE(rows.loadedThumbnail(id).isNull()) << "row " << rows.rowOf(id) << " was read after it left";
    ASSERT_FALSE(lastPage.isEmpty());
    // Every row on screen got its preview.
    for (const QUuid& id : lastPage)
        EXPECT_FALSE(rows.loadedThumbnail(id).isNull()) << "row " << rows.rowOf(id) << " on screen got its preview";
    // No request is left over.
    EXPECT_TRUE(view.pendingPreviews().isEmpty());
}

// Records the rectangles a widget is asked to paint, and the timers it
// runs (a list view lays its rows out again on a timer).
struct PaintRecorder : QObject {
    // The union of every region painted while the filter is installed.
    QRegion painted;
    // Timer events seen; the test expects none.
    int timers = 0;
    // Returns false, so every event still reaches the watched widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        else if (event->type() == QEvent::Timer)
            ++timers;
        return false;
    }
};

// A preview answer repaints its row alone, and a scrub move or frame repaints the well alone; a
// frame the row already shows repaints nothing.
TEST(CompositorLocalFilesBrowserView, AnswersForARowRepaintThatRowAloneAndShowWhatTheyBring)
{
    QTemporaryDir dir;
    for (int i = 0; i < 6; ++i) {
        QImage still(8, 8, QImage::Format_RGB32);
        still.fill(Qt::green);
        ASSERT_TRUE(still.save(dir.filePath(u"%1 still.png"_s.arg(i))));
    }
    PaneRig rig;
    rig.folder = dir.path();
    // The loader gets its own pool, so its threads can be waited on.
    QThreadPool loaderThreads;
    MediaThumbnailLoader loader(&loaderThreads);
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    rig.show(view, loader, 500);
    MediaBrowserListModel& rows = listModel(view);
    ASSERT_EQ(rows.rowCount(), 6);
    // Every first preview is in, so later paints come only from what the test sets.
    ASSERT_NO_FATAL_FAILURE(PaneRig::deliverPreviews(view, loaderThreads));

    QWidget* viewport = view.list()->viewport();
    PaintRecorder recorder;
    // Watches paints of the rows' area and timers of the list.
    viewport->installEventFilter(&recorder);
    // The list itself, where a relayout timer would run.
    view.list()->installEventFilter(&recorder);
    const QModelIndex third = rows.index(2);
    const QRect row = view.list()->visualRect(third);
    // The third row's entry, whose id keys its scrub and loaded state.
    const MediaBrowserItem item = *rows.itemAt(third);
    QImage red(88, 56, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A scrub position, then a frame with its well made elsewhere: the row
    // repaints alone; the list is not laid out (and repainted) again.
    rows.setScrubFraction(item.id, 0.5);
    // A frame of 88 by 56 pixels, a duration of 12 s and a well picture drawn at the viewport's
    // pixel ratio.
    rows.setLoaded(item.id, red, 12.0, wellPicture(red, viewport->devicePixelRatioF()));
    // Waits until something is painted, then runs any paint still queued.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !recorder.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    // Everything painted fits within the one row.
    EXPECT_TRUE(QRegion(row).contains(recorder.painted.boundingRect()))
        << "painted " << recorder.painted.boundingRect().height() << " rows of pixels for a row of " << row.height();
    // A relayout would run on a timer and repaint every row.
    EXPECT_EQ(recorder.timers, 0) << "the list laid its rows out again";
    viewport->removeEventFilter(&recorder);
    view.list()->removeEventFilter(&recorder);

    // The repainted row shows the frame in its well and the new duration.
    const QImage painted = viewport->grab().toImage();
    // The grab's pixel ratio turns logical points into its pixels.
    const qreal ratio = painted.devicePixelRatio();
    // The well inside the row, inset 2 pixels left and right and 1 pixel top and bottom, as the
    // delegate lays it out.
    const QRect well = MediaBrowserItemDelegate::wellRect(row.adjusted(2, 1, -2, -1));
    // A point near the well's centre shows the red frame.
    EXPECT_EQ(painted.pixelColor((well.center() + QPoint(-8, -4)) * ratio), QColor(Qt::red));
    // The 12 seconds just loaded read 00:12.
    EXPECT_EQ(rowDurationText(rows.loadedDuration(item.id), item), u"00:12"_s);
    // Clears what the grab left queued before the next phase's recording starts.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // A scrub move and a scrub frame change the well alone: only it is
    // repainted, over the list's own background (the list and the panel
    // under it are not painted again); a frame the row shows already
    // repaints nothing.
    viewport->installEventFilter(&recorder);
    // Records what the list and the panel under it paint; it must stay empty.
    PaintRecorder under;
    view.list()->installEventFilter(&under);
    auto* panel = view.findChild<QStackedWidget*>(u"filesContent"_s);
    ASSERT_NE(panel, nullptr);
    panel->installEventFilter(&under);
    // Starts the second phase's recording empty.
    recorder.painted = {};
    QImage blue(88, 56, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // A new scrub share for the same row.
    rows.setScrubFraction(item.id, 0.7);
    // A blue frame with no new duration.
    rows.setLoaded(item.id, blue, std::nullopt, wellPicture(blue, viewport->devicePixelRatioF()));
    ASSERT_TRUE(tv::test::waitUntil([&] { return !recorder.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    // Everything painted lies within the well.
    EXPECT_TRUE(QRegion(well).contains(recorder.painted.boundingRect()))
        << "painted " << recorder.painted.boundingRect().width() << " x " << recorder.painted.boundingRect().height()
        << " for a well of " << well.width() << " x " << well.height();
    // The panels under the list painted nothing.
    EXPECT_TRUE(under.painted.isEmpty()) << "the panels under the list painted " << under.painted.boundingRect().width()
                                         << " x " << under.painted.boundingRect().height();
    view.list()->removeEventFilter(&under);
    panel->removeEventFilter(&under);
    // The well now shows blue.
    EXPECT_EQ(viewport->grab().toImage().pixelColor((well.center() + QPoint(-8, -4)) * ratio), QColor(Qt::blue));
    recorder.painted = {};
    // Sets back exactly the thumbnail and picture the row shows, and the same scrub share.
    rows.setLoaded(item.id, rows.loadedThumbnail(item.id), std::nullopt, rows.loadedPicture(item.id));
    rows.setScrubFraction(item.id, 0.7);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // An unchanged frame and share paint nothing.
    EXPECT_TRUE(recorder.painted.isEmpty()) << "nothing changed, nothing to paint";
    viewport->removeEventFilter(&recorder);
}

// A repaint within a row's well (a scrub move or frame) draws the well
// alone: what it draws there is what a repaint of the whole row draws,
// hovered or not; around the rows the list shows the panel's colour.
// What `viewport` paints of `region` alone, on magenta.
QImage renderedAlone(QWidget* viewport, const QRegion& region)
{
    // The image is sized in device pixels, so it matches what the viewport draws on screen.
    const qreal ratio = viewport->devicePixelRatioF();
    QImage image((QSizeF(viewport->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Magenta marks any pixel the render leaves untouched.
    image.fill(Qt::magenta);
    // Renders only `region`, offset to its bounding rectangle's top-left, so its pixels land where
    // the viewport draws them.
    viewport->render(&image, region.boundingRect().topLeft(), region);
    return image;
}

// The well rendered alone matches the well in a render of the whole viewport, hovered or not; the
// hovered row's background shows in the well's corner; below the rows lies the panel colour.
TEST(CompositorLocalFilesBrowserView, AWellRepaintedAloneLooksAsTheWholeRowDrawsIt)
{
    QTemporaryDir dir;
    // Two empty clips, so no preview decodes and the frame set below is the only picture.
    for (const QString& name : {u"a clip.mp4"_s, u"b clip.mp4"_s}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PaneRig rig;
    rig.folder = dir.path();
    QThreadPool loaderThreads;
    MediaThumbnailLoader loader(&loaderThreads);
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    rig.show(view, loader, 400);
    MediaBrowserListModel& rows = listModel(view);
    ASSERT_EQ(rows.rowCount(), 2);
    ASSERT_NO_FATAL_FAILURE(PaneRig::deliverPreviews(view, loaderThreads));

    QWidget* viewport = view.list()->viewport();
    const qreal ratio = viewport->devicePixelRatioF();
    const QModelIndex first = rows.index(0);
    const MediaBrowserItem item = *rows.itemAt(first);
    // The first row's well, inset as the delegate lays it out.
    const QRect well = MediaBrowserItemDelegate::wellRect(view.list()->visualRect(first).adjusted(2, 1, -2, -1));
    QImage frame(88, 56, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // Left half red, right half blue, so a shifted or scaled draw would change pixels.
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = frame.width() / 2; x < frame.width(); ++x)
            frame.setPixelColor(x, y, Qt::blue);
    }
    // 12 s and a well picture at the viewport's pixel ratio, as an answer would bring them.
    rows.setLoaded(item.id, frame, 12.0, wellPicture(frame, ratio));
    rows.setScrubFraction(item.id, 0.4);
    QCoreApplication::processEvents();

    // Renders `region` of the viewport on magenta.
    const auto rendered = [&](const QRegion& region) { return renderedAlone(viewport, region); };
    // The well in device pixels, as the rendered images are.
    const QRect wellPixels(well.topLeft() * ratio, well.size() * ratio);
    // The well's top-left pixel, indexed not hovered (0) and hovered (1).
    QColor corner[2];
    for (const bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "hovered" : "not hovered");
        // (-1, -1) lies outside the viewport, for the not-hovered round.
        const QPoint at = hovered ? well.center() : QPoint(-1, -1);
        // QHoverEvent takes the type, the local point, the global point and the old point.
        QHoverEvent hover(hovered ? QEvent::HoverMove : QEvent::HoverLeave, at, viewport->mapToGlobal(at), at);
        QCoreApplication::sendEvent(viewport, &hover);
        const QImage whole = rendered(QRegion(viewport->rect()));
        const QImage alone = rendered(QRegion(well));
        EXPECT_EQ(alone.copy(wellPixels), whole.copy(wellPixels));
        // The top-left pixel is a rounded corner, where the row's background shows through.
        corner[hovered] = whole.pixelColor(wellPixels.topLeft());
        // A point 4 pixels in from the bottom-left, below both rows.
        EXPECT_EQ(whole.pixelColor(QPoint(4, viewport->height() - 4) * ratio).rgba(), BrowserLooks::of(*rig.viewState).panel.rgba())
            << "under the rows";
    }
    // Hover changes the row background, and the corner shows it.
    EXPECT_NE(corner[0], corner[1]) << "the hovered row shows its background at the well's rounded corner";
}

// Sends the viewport a plain Leave event, or a move with no button pressed at `at`.
void hoverViewport(QWidget* viewport, QEvent::Type type, const QPoint& at = {})
{
    // A Leave carries no position; `at` is not used.
    if (type == QEvent::Leave) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(viewport, &leave);
        return;
    }
    // A move with no button, as the pointer passing over the rows.
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

// The pointer's share of the well's width picks the frame at that share of the clip and draws a
// bar to it. Leaving the well clears the share, and leaving the list closes the clip.
TEST(CompositorLocalFilesBrowserView, HoverOverAVideoThumbnailShowsTheFrameAtThePointersShareOfTheClip)
{
    QTemporaryDir dir;
    const QString clip = tv::test::fixtureFolder() + u"/player/video_full.mp4"_s;
    ASSERT_TRUE(QFile::copy(clip, dir.filePath(u"clip.mp4"_s)));
    PaneRig rig;
    rig.folder = dir.path();
    QThreadPool loaderThreads;
    MediaThumbnailLoader loader(&loaderThreads);
    CompositorLocalFilesBrowserView view(*rig.viewState, rig.filesOptions());
    rig.show(view, loader, 400);
    MediaBrowserListModel& rows = listModel(view);
    ASSERT_EQ(rows.items().size(), 1u);
    const MediaBrowserItem item = rows.items().front();
    // The duration comes with the preview answer; scrubbing needs it.
    ASSERT_TRUE(tv::test::waitUntil([&] { return rows.loadedDuration(item.id).has_value(); }));
    const double duration = *rows.loadedDuration(item.id);

    // The first row's well, inset as the delegate lays it out.
    const QRect well =
        MediaBrowserItemDelegate::wellRect(view.list()->visualRect(rows.index(0)).adjusted(2, 1, -2, -1));
    QWidget* viewport = view.list()->viewport();
    // The pointer at the well's horizontal middle.
    hoverViewport(viewport, QEvent::MouseMove, QPoint(well.left() + well.width() / 2, well.center().y()));
    EXPECT_DOUBLE_EQ(rows.scrubFraction(item.id), 0.5);
    // The frame at half the clip, made directly for comparison.
    const QImage expected = *MediaThumbnailLoader::makeScrubFrame(item.url, duration * 0.5, 0.0);
    ASSERT_TRUE(tv::test::waitUntil([&] { return rows.loadedThumbnail(item.id) == expected; }))
        << "the frame at half the clip";
    // The bar along the well's bottom edge runs to the pointer.
    const QImage painted = viewport->grab().toImage();
    // The grab's pixel ratio turns logical points into its pixels.
    const qreal ratio = painted.devicePixelRatio();
    // Reads the well's bottom edge, where the scrub bar runs.
    const auto pixel = [&](int x) { return painted.pixelColor(QPoint(x, well.bottom()) * ratio); };
    // 8 points in from the left, within the bar.
    EXPECT_EQ(pixel(well.left() + 8), system_color::cyan());
    // 20 points before the right edge, past the pointer at the middle: no bar there.
    EXPECT_NE(pixel(well.right() - 20), system_color::cyan());
    // Each move repaints the scrubbed well alone, as the whole row draws it.
    const QRect wellPixels(well.topLeft() * ratio, well.size() * ratio);
    // A scrubbed well drawn alone must match the whole row's drawing, hovered or not.
    for (const bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "hovered" : "not hovered");
        const QPoint at = hovered ? well.center() : QPoint(-1, -1);
        QHoverEvent hover(hovered ? QEvent::HoverMove : QEvent::HoverLeave, at, viewport->mapToGlobal(at), at);
        QCoreApplication::sendEvent(viewport, &hover);
        const QImage whole = renderedAlone(viewport, QRegion(viewport->rect()));
        EXPECT_EQ(renderedAlone(viewport, QRegion(well)).copy(wellPixels), whole.copy(wellPixels));
    }

    // On along the same well: the frame at the new share.
    hoverViewport(viewport, QEvent::MouseMove, QPoint(well.left() + well.width() * 3 / 4, well.center().y()));
    // Uses the same integer division as the pointer's position: a width of 90 gives 67, and 67 /
    // 90 is about 0.744.
    const double later = double(well.width() * 3 / 4) / well.width();
    EXPECT_DOUBLE_EQ(rows.scrubFraction(item.id), later);
    // The frame at the new share.
    const QImage expectedLater = *MediaThumbnailLoader::makeScrubFrame(item.url, duration * later, 0.0);
    // The two frames differ, so the wait below checks a real change.
    ASSERT_NE(expectedLater, expected);
    ASSERT_TRUE(tv::test::waitUntil([&] { return rows.loadedThumbnail(item.id) == expectedLater; }))
        << "the frame at three quarters of the clip";

    // Off the well on the same row: no bar; the clip stays open.
    hoverViewport(viewport, QEvent::MouseMove, QPoint(well.right() + 40, well.center().y()));
    // Off the well the share drops to 0.
    EXPECT_EQ(rows.scrubFraction(item.id), 0.0);
    // Still one open scrub file while the pointer is on the row.
    EXPECT_EQ(loader.openScrubFiles(), 1);

    // Off the list: the last frame stays; the clip is closed.
    hoverViewport(viewport, QEvent::Leave);
    // Leaving the list clears the share too.
    EXPECT_EQ(rows.scrubFraction(item.id), 0.0);
    EXPECT_EQ(rows.loadedThumbnail(item.id), expectedLater);
    // The clip is closed on the loader's threads: wait for them and deliver what they post before
    // counting.
    loaderThreads.waitForDone();
    QCoreApplication::sendPostedEvents();
    // No scrub file is left open.
    EXPECT_EQ(loader.openScrubFiles(), 0);
}

// Eight generator rows; a double-click adds a 10-second looping layer at the playhead as one undo
// step.
TEST(CompositorGeneratorsBrowserView, ListsEightPatternsInThreeSectionsAndAddsOneStepPerRow)
{
    PaneRig rig;
    CompositorGeneratorsBrowserView view(*rig.viewState);
    const QList<SourceItemRow*> rows = view.findChildren<SourceItemRow*>();
    // Eight patterns in all.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows.front()->key(), u"smpte_bars"_s);
    EXPECT_EQ(rows.front()->dragPayload(), u"generator:smpte_bars"_s);
    EXPECT_EQ(view.findChild<QLabel*>(u"footerCount"_s)->text(), u"8 procedural test generators"_s);
    // The playhead at 5 s.
    rig.model->setScrubTime(false, 5.0);
    // The double-click adds on an empty timeline.
    QTest::mouseDClick(rows.front(), Qt::LeftButton);
    // Adding made the one track.
    ASSERT_EQ(rig.model->timeline().tracks.size(), 1u);
    const model::Layer& layer = rig.model->timeline().tracks[0].layers.at(0);
    EXPECT_EQ(layer.timelineIn, 5.0);
    // 5 s plus the generator's 10 s.
    EXPECT_EQ(layer.timelineOut, 15.0);
    EXPECT_TRUE(layer.isLooping);
    EXPECT_EQ(layer.title, u"SMPTE Color Bars"_s);
    EXPECT_EQ(layer.source.url.toString(), u"generator://smpte_bars"_s);
    EXPECT_FALSE(layer.source.cueID.isEmpty());
    // One double-click, one undo step.
    EXPECT_EQ(undoSteps(*rig.model), 1);
    EXPECT_EQ(rig.model->undoManager().undoActionName(), QString::fromLatin1(kAddGeneratorAction));
}

// The NDI section spins while its scan runs, then lists the answer. A rescan that comes back empty
// shows that section's empty state. A rescan with an unchanged answer keeps the same rows and
// spins the NDI section alone.
TEST(CompositorLiveCaptureBrowserView, SectionsEmptyStatesRoutersAndTheLatestNDIScan)
{
    // Three empty tracks for the router rows.
    PaneRig rig(compositionOf({{}, {}, {}}));
    rig.ndiAnswer = {u"HOST (Cam: 1)"_s};
    CompositorLiveCaptureBrowserView view(*rig.viewState, rig.captureOptions());
    // The first NDI scan starts when the view is built.
    EXPECT_TRUE(view.isScanningNDI());
    EXPECT_EQ(view.findChildren<QLabel*>(u"sectionSpinner"_s).size(), 1);
    // Delivers the NDI answer.
    rig.settle();
    EXPECT_FALSE(view.isScanningNDI());
    EXPECT_EQ(view.ndiSources(), QStringList{u"HOST (Cam: 1)"_s});
    QStringList keys;
    // Collects every row's key.
    for (const SourceItemRow* row : view.findChildren<SourceItemRow*>())
        keys << row->key();
    EXPECT_TRUE(keys.contains(u"ndi:HOST (Cam: 1)"_s));
    EXPECT_TRUE(keys.contains(u"router:dummy"_s));
    // router:dummy is one of the four router keys.
    EXPECT_EQ(keys.filter(u"router:"_s).size(), 4);
    QStringList empties;
    for (const QLabel* label : view.findChildren<QLabel*>(u"emptyState"_s))
        empties << label->text();
    EXPECT_TRUE(empties.contains(u"No camera or capture card detected"_s));
    // The footer count starts with 1 plus the number of available servers.
    EXPECT_TRUE(view.findChild<QLabel*>(u"footerCount"_s)->text().startsWith(
        QString::number(1 + devices::SyphonServerDiscovery::shared().availableServers().size())));

    // Two refreshes: the first one's late answer does not replace the second's.
    rig.ndiAnswer = {};
    // Rescans with the new, empty answer.
    view.refreshAllSources();
    rig.settle();
    // The latest answer is what shows.
    EXPECT_TRUE(view.ndiSources().isEmpty());
    empties.clear();
    for (const QLabel* label : view.findChildren<QLabel*>(u"emptyState"_s))
        empties << label->text();
    EXPECT_TRUE(empties.contains(u"No NDI sources found on network"_s));

    // A refresh that finds what is shown turns the NDI spinner only; the rows stay.
    const QList<SourceItemRow*> rows = view.findChildren<SourceItemRow*>();
    ASSERT_FALSE(rows.isEmpty());
    // Watches the first row: it is cleared if the row is deleted.
    const QPointer<SourceItemRow> first(rows.front());
    // Same answer as before: nothing should be rebuilt.
    view.refreshAllSources();
    EXPECT_EQ(view.findChildren<QLabel*>(u"sectionSpinner"_s).size(), 1);
    rig.settle();
    EXPECT_TRUE(view.findChildren<QLabel*>(u"sectionSpinner"_s).isEmpty());
    // The row survived the refresh.
    EXPECT_TRUE(first) << "nothing was rebuilt";
    // The same rows in the same order.
    EXPECT_EQ(view.findChildren<SourceItemRow*>(), rows);
    // The NDI empty state stays shown after the unchanged rescan.
    for (const QLabel* label : view.findChildren<QLabel*>(u"emptyState"_s)) {
        if (label->text() == u"No NDI sources found on network"_s) {
            EXPECT_FALSE(label->isHidden());
        }
    }
}

// An unplugged camera's row is replaced by a line naming it; plugging it back restores the row and
// clears the line.
TEST(CompositorLiveCaptureBrowserView, ACameraThatGoesAwayIsNamedNotOffered)
{
    PaneRig rig(compositionOf({{}}));
    devices::test::FakeCaptureBackend backend;
    // Device id usb-1 Cam A, shown name Cam A.
    backend.connected = {devices::test::cameraNamed(u"usb-1 Cam A"_s, u"Cam A"_s)};
    devices::VideoCaptureDeviceDiscovery discovery(backend);
    CompositorLiveCaptureBrowserView::Options options = rig.captureOptions();
    // The tab lists this discovery's cameras.
    options.cameras = &discovery;
    CompositorLiveCaptureBrowserView view(*rig.viewState, options);
    rig.settle();
    // Keys of the camera rows, which start with cam: plus the device id.
    const auto cameraRows = [&] {
        QStringList keys;
        for (const SourceItemRow* row : view.findChildren<SourceItemRow*>())
            if (row->key().startsWith(u"cam:"_s))
                keys << row->key();
        return keys;
    };
    // Texts of the lost-device labels.
    const auto lost = [&] {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>(u"lostDevice"_s))
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(cameraRows(), QStringList{u"cam:usb-1 Cam A"_s});

    // The settle below delivers the change.
    backend.unplug(u"usb-1 Cam A"_s);
    rig.settle();
    EXPECT_TRUE(cameraRows().isEmpty());
    // The line uses the shown name, not the device id.
    EXPECT_EQ(lost(), QStringList{u"Cam A was disconnected"_s});

    // The same id comes back.
    backend.plug(devices::test::cameraNamed(u"usb-1 Cam A"_s, u"Cam A"_s));
    rig.settle();
    EXPECT_EQ(cameraRows(), QStringList{u"cam:usb-1 Cam A"_s});
    EXPECT_TRUE(lost().isEmpty());
}

// A refresh lists cameras present now whatever the access status: authorised, denied, or refused
// or granted when asked.
TEST(CompositorLiveCaptureBrowserView, ARefreshListsTheCamerasWhateverTheAccessAnswer)
{
    // Only a granted access listed them again: a refused one left the list as it was.
    const struct {
        // Names each case in the trace.
        const char* name;
        // The access status the fake backend reports.
        devices::CaptureAuthorization status;
        std::optional<bool> answer;  // the operator's answer to the question the tab asks
    } cases[] = {
        {"authorised", devices::CaptureAuthorization::authorized, std::nullopt},
        {"denied", devices::CaptureAuthorization::denied, std::nullopt},
        {"refused when asked", devices::CaptureAuthorization::notDetermined, false},
        {"granted when asked", devices::CaptureAuthorization::notDetermined, true},
    };
    // A fresh rig, backend, discovery and view per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneRig rig(compositionOf({{}}));
        devices::test::FakeCaptureBackend backend;
        backend.authorization = c.status;
        // Discovery works through the fake backend.
        devices::VideoCaptureDeviceDiscovery discovery(backend);
        CompositorLiveCaptureBrowserView::Options options = rig.captureOptions();
        options.cameras = &discovery;
        CompositorLiveCaptureBrowserView view(*rig.viewState, options);
        rig.settle();
        // A camera the discovery has not been told of.
        backend.connected = {devices::test::cameraNamed(u"usb-2 Desk"_s, u"Desk"_s)};
        // Undetermined access: the tab asks, and the answer stands for the refresh.
        if (c.answer) {
            // Building the tab must have asked for access.
            ASSERT_TRUE(backend.pendingAnswer) << "the tab asked nothing";
            rig.settle();
            // Before the answer the new camera is not listed.
            EXPECT_EQ(view.findChild<SourceItemRow*>(u"sourceRow:cam:usb-2 Desk"_s), nullptr)
                << "listed before the answer";
            // Refused or granted, the answer is followed by a listing.
            backend.answerAccess(*c.answer);
        } else {
            // Authorised or denied: the refresh button lists again.
            QTest::mouseClick(view.findChild<QPushButton*>(u"refreshSources"_s), Qt::LeftButton);
        }
        rig.settle();
        // The camera connected after the view was built is listed in every case.
        EXPECT_NE(view.findChild<SourceItemRow*>(u"sourceRow:cam:usb-2 Desk"_s), nullptr);
        // The discovery knows only the one camera.
        EXPECT_EQ(discovery.availableDevices().size(), 1);
    }
}

// Adding an NDI row makes a 30-second looping layer at the playhead, on a new track named Track 1,
// as one undo step.
TEST(CompositorLiveCaptureBrowserView, AnNDIRowAddsALoopingThirtySecondLayerInOneStep)
{
    PaneRig rig;
    rig.ndiAnswer = {u"HOST (A)"_s};
    CompositorLiveCaptureBrowserView view(*rig.viewState, rig.captureOptions());
    rig.settle();
    SourceItemRow* row = view.findChild<SourceItemRow*>(u"sourceRow:ndi:HOST (A)"_s);
    ASSERT_NE(row, nullptr);
    rig.model->setScrubTime(false, 2.0);
    // Adds as a double-click would.
    row->add();
    const model::Layer& layer = rig.model->timeline().tracks.at(0).layers.at(0);
    EXPECT_EQ(layer.timelineIn, 2.0);
    // 2 s plus 30 s.
    EXPECT_EQ(layer.timelineOut, 32.0);
    EXPECT_TRUE(layer.isLooping);
    EXPECT_EQ(layer.source.liveSourceName, u"HOST (A)"_s);
    // No track existed, so one was made and named.
    EXPECT_EQ(rig.model->timeline().tracks.at(0).name, u"Track 1"_s);
    EXPECT_EQ(undoSteps(*rig.model), 1);
    EXPECT_EQ(rig.model->undoManager().undoActionName(), QString::fromLatin1(kAddNDIAction));
}

// Payload fields encode ":" as %3A and "%" as %25, so a field may hold colons and percent signs.
// Decoding takes either case of hex digits and leaves any other "%" as it is.
TEST(MediaBrowserPayloads, FieldsWithColonsAndPercentSurviveAndNamesLeadPipeWirePayloads)
{
    // The id's colons and the name's "%" are encoded; spaces stay.
    EXPECT_EQ(cameraPayload(u"PCI:0000:03:00.0 Card"_s, u"Card 100%"_s),
              u"capture:camera:PCI%3A0000%3A03%3A00.0 Card:Card 100%25"_s);
    // Lowercase hex decodes too.
    EXPECT_EQ(decodePayloadField(u"PCI%3A0000%3a03%3A00.0"_s), u"PCI:0000:03:00.0"_s);
    EXPECT_EQ(decodePayloadField(u"50%off%2"_s), u"50%off%2"_s);  // other "%" stay
    // Encoding then decoding gives back the field, even one holding an already encoded sequence.
    EXPECT_EQ(decodePayloadField(encodePayloadField(u"a%3Ab:c%"_s)), u"a%3Ab:c%"_s);
    // The name leads, then the program; no field here needs encoding.
    EXPECT_EQ(pipeWirePayload(u"Main Out"_s, u"OBS"_s), u"capture:syphon:Main Out:OBS"_s);
    // The NDI name is the payload's last part, with its colon left as it is.
    EXPECT_EQ(ndiPayload(u"HOST (A:1)"_s), u"capture:ndi:HOST (A:1)"_s);
    const QUuid track = QUuid::createUuid();
    // The track's uuid in capitals, without braces.
    EXPECT_EQ(routerPayload(track), u"capture:router:"_s + track.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(dummyPayload(), u"capture:dummy"_s);

    // The shown name puts the program before the name.
    const model::PlaylistItem pipeWire = pipeWireSource(u"Main Out"_s, u"OBS"_s);
    EXPECT_EQ(pipeWire.name, u"OBS - Main Out"_s);
    EXPECT_EQ(pipeWire.syphonServerName, u"Main Out"_s);
    // With no program name the shown name is the server's name alone.
    EXPECT_EQ(pipeWireSource(u"Main Out"_s, u""_s).name, u"Main Out"_s);
    const model::PlaylistItem camera = captureDeviceSource(u"PCI:0000:03:00.0"_s, u"Card"_s);
    EXPECT_EQ(camera.captureDeviceID, u"PCI:0000:03:00.0"_s);
    // A capture device runs an hour and loops.
    EXPECT_EQ(camera.duration, 3600.0);
    EXPECT_TRUE(camera.isLooping);
    const model::PlaylistItem generator = generatorSource(model::GeneratorPatternType::colorBarsSMPTE);
    EXPECT_EQ(generator.url.toString(), u"generator://smpte_bars"_s);
    EXPECT_EQ(generator.duration, 10.0);
    ASSERT_TRUE(generator.thumbnail);
    // A generator brings its own thumbnail of 88 by 50 pixels.
    EXPECT_EQ(generator.thumbnail->size(), QSize(88, 50));
}

// Each live payload parsed as a drop gives the same source and action name a double-click would,
// colons and percent signs included.
TEST(MediaBrowserPayloads, EveryLivePayloadReachesTheTimelineAsTheSourceItWasBuiltFrom)
{
    using timeline::DroppedText;
    // A card without a by-id name: bus info and card name, colons inside.
    const QString cardID = u"PCI:0000:03:00.0 Blackmagic 100%"_s;
    // Both the id and the name hold colons, and the id holds a percent sign.
    const DroppedText card = timeline::parseDroppedText(cameraPayload(cardID, u"DeckLink: Mini"_s));
    ASSERT_EQ(card.kind, DroppedText::Kind::liveSource);
    // The id comes back unchanged after encoding and decoding.
    EXPECT_EQ(card.item.captureDeviceID, cardID);
    EXPECT_EQ(card.item.name, u"DeckLink: Mini"_s);
    EXPECT_EQ(card.actionName, QString::fromLatin1(kAddCaptureDeviceAction));
    // Stored by name, as a double-click stores it: a source whose program
    // restarts comes back under a new serial but the same name.
    const model::PlaylistItem clicked = pipeWireSource(u"Main: Out"_s, u"OBS"_s);
    // The drop and the double-click build their sources from the same name.
    const DroppedText dropped = timeline::parseDroppedText(pipeWirePayload(u"Main: Out"_s, u"OBS"_s));
    ASSERT_EQ(dropped.kind, DroppedText::Kind::liveSource);
    EXPECT_EQ(dropped.item.syphonServerName, u"Main: Out"_s);
    // Both store the same server name.
    EXPECT_EQ(dropped.item.syphonServerName, clicked.syphonServerName);
    EXPECT_EQ(dropped.item.name, clicked.name);
    EXPECT_EQ(dropped.actionName, QString::fromLatin1(kAddPipeWireAction));
    // A colon inside the NDI name survives the parse.
    const DroppedText ndi = timeline::parseDroppedText(ndiPayload(u"HOST (A:1)"_s));
    EXPECT_EQ(ndi.item.liveSourceName, u"HOST (A:1)"_s);
    const DroppedText bars = timeline::parseDroppedText(generatorPayload(model::GeneratorPatternType::colorBarsEBU));
    EXPECT_EQ(bars.kind, DroppedText::Kind::generator);
    EXPECT_EQ(bars.item.generatorType, model::GeneratorPatternType::colorBarsEBU);
    const QUuid track = QUuid::createUuid();
    // The routed track's id survives the round trip.
    const DroppedText router = timeline::parseDroppedText(routerPayload(track));
    EXPECT_EQ(router.kind, DroppedText::Kind::trackRouter);
    EXPECT_EQ(router.routedTrackID, track);
    // The dummy payload parses as a track router too.
    EXPECT_EQ(timeline::parseDroppedText(dummyPayload()).kind, DroppedText::Kind::trackRouter);
}

}  // namespace
}  // namespace tv::ui
