// The media browser's and the timeline toolbar's main-thread costs against
// the 16.7 ms frame, on a folder of 10,000 media files (clips, stills and
// ten 500-frame sequences; empty files: the scan reads names, never media):
// - the scan on its thread, reported as a ratio to a plain QDir listing;
// - publishing the result to a shown Files tab (<= 1 frame);
// - a search keystroke and a category chip (<= 0.25 each);
// - the toolbar while the preview plays: one playhead tick (<= 0.05) and a
//   zoom-slider step without the timeline (<= 0.05);
// - a fast scroll through the 10,000 rows: the previews it starts (only the
//   rows still on screen should be read);
// - hover scrub at 60 moves/s over a 4K H.264 clip made by the ffmpeg
//   command line (skipped without it): main-thread time per move (<= 0.05),
//   the frames shown per second and how often the clip was opened;
// - the previews of a page of 20 rows of 1080p and 4K H.264 clips arriving
//   on a shown list: main-thread time per arrival (<= 0.05);
// - a Live Capture refresh with four V4L2 nodes whose probes take 50 ms
//   each: the longest main-thread stall until the list is back (<= 0.25).
// The machine's load average is printed first, since the figures move with it.
//
// Usage: tv_bench_ui_media_browser. Without a display it runs on Qt's
// offscreen platform.

#include "compositor/StageCompositorFakes.h"
#include "devices/capture/V4L2CaptureBackend.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "platform/UserDefaults.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/CompositorLiveCaptureBrowserView.h"
#include "ui/compositor/browser/MediaBrowserItemRow.h"
#include "ui/common/DoubleSlider.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"
#include "ui/compositor/browser/MediaDirectoryScan.h"
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace tv::bench::ui;
using namespace Qt::StringLiterals;

void makeFolder(const QString& path)
{
    const auto touch = [&](const QString& name) {
        QFile file(path + u'/' + name);
        (void)file.open(QIODevice::WriteOnly);
    };
    int made = 0;
    for (int s = 0; s < 10; ++s) {
        for (int f = 1; f <= 500; ++f, ++made)
            touch(u"seq%1_%2.exr"_s.arg(s).arg(f, 4, 10, QLatin1Char('0')));
    }
    for (int i = 0; made < 10'000; ++i, ++made)
        touch(i % 2 ? u"clip %1.mp4"_s.arg(i) : u"still %1.png"_s.arg(i));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TV_TEST_HARNESS", "1");
    QApplication app(argc, argv);
    std::printf("load average: %s\n", loadAverage().c_str());

    QTemporaryDir dir;
    makeFolder(dir.path());

    const Figure listing = timedRuns(5, [&](int) {
        (void)QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    });
    const Figure scan = timedRuns(5, [&](int) { (void)tv::ui::scanMediaDirectory(dir.path(), {}); });
    std::printf("%-58s %9.2f ms, plain listing %.2f ms: ratio %.2f (scan thread)\n", "scan of 10,000 media files",
                scan.meanMs, listing.meanMs, scan.meanMs / listing.meanMs);

    namespace fakes = tv::compositor::editing_test;
    fakes::RecordingPreview preview;
    tv::test::ManualStepScheduler scheduler;
    tv::compositor::FakeLayerPasteboard pasteboard;
    fakes::FakeMediaProbe probe;
    QThreadPool modelWorkers;
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::compositor::StageCompositorViewModel::Options modelOptions;
    modelOptions.host = std::make_shared<fakes::FakeCompositorHost>();
    modelOptions.preview = &preview;
    modelOptions.scheduler = &scheduler;
    modelOptions.defaults = defaults.get();
    modelOptions.pasteboard = &pasteboard;
    modelOptions.mediaProbe = &probe;
    modelOptions.workers = &modelWorkers;
    auto model = std::make_unique<tv::compositor::StageCompositorViewModel>(std::move(modelOptions),
                                                                          fakes::compositionOf({{{0, 60}}}));
    tv::ui::CompositorViewState viewState(*model, {defaults.get()});
    tv::ui::MediaBrowserFavoritesManager favourites(defaults.get());
    QThreadPool scanThread;
    scanThread.setMaxThreadCount(1);
    tv::ui::FileBrowserViewModel::Options options;
    options.defaults = defaults.get();
    options.favorites = &favourites;
    options.scanThread = &scanThread;
    options.fallbackFolder = [&] { return dir.path(); };
    // The scan waits until the tab has painted itself once (its header,
    // chips and the scanning page), so publishing is timed on its own.
    QSemaphore scanGate;
    scanThread.start([&scanGate] { scanGate.acquire(); });
    // The tab is a page of the media browser's pane, built when it is
    // picked inside the shown compositor window: the window's own first
    // show (its X window and backing store) is not the tab's.
    {
        QWidget bare;
        bare.resize(300, 900);
        const Figure window = timedRuns(1, [&](int) { bare.show(); }, true);
        std::printf("%-58s %9.4f ms = %.4f frame (CPU %.4f frame; for reference, not the tab's)\n",
                    "an empty top-level window's first show", window.meanMs, window.meanMs / kFrameMs,
                    window.cpuMeanMs / kFrameMs);
    }
    QWidget host;
    host.resize(300, 900);
    host.show();
    QApplication::processEvents();
    auto* filesTab = new tv::ui::CompositorLocalFilesBrowserView(viewState, options, &host);
    tv::ui::CompositorLocalFilesBrowserView& files = *filesTab;
    files.setGeometry(0, 0, 300, 900);
    const Figure firstPaint = timedRuns(1, [&](int) { files.show(); }, true);
    report("the Files tab's first paint (before its listing)", firstPaint, 0.5);
    scanGate.release();
    scanThread.waitForDone();
    // The answer is posted: time its publishing and the list's paint.
    const Figure publish = timedRuns(1, [&](int) { QApplication::sendPostedEvents(); }, true);
    report("publishing 10,000 rows and their first paint", publish, 1.0);
    // A rescan's scan runs on its thread (its time is the scan's, above);
    // the main thread starts it, then publishes the answer and repaints.
    Figure rescan{0, 0, 0};
    constexpr int kRescans = 5;
    for (int i = 0; i < kRescans; ++i) {
        const Figure start = timedRuns(1, [&](int) { files.browser().refresh(); });
        scanThread.waitForDone();
        const Figure answer = timedRuns(1, [&](int) { QApplication::sendPostedEvents(); }, true);
        rescan.meanMs += (start.meanMs + answer.meanMs) / kRescans;
        rescan.cpuMeanMs += (start.cpuMeanMs + answer.cpuMeanMs) / kRescans;
        rescan.worstMs = std::max(rescan.worstMs, start.meanMs + answer.meanMs);
    }
    report("a rescan: its start, publishing and repaint", rescan, 1.0);
    const Figure keystroke = timedRuns(20, [&](int i) {
        files.browser().setSearchQuery(i % 2 ? u"clip 1"_s : u"clip 12"_s);
    }, true);
    report("a search keystroke", keystroke, 0.25);
    const Figure chip = timedRuns(20, [&](int i) {
        files.browser().setSelectedCategory(i % 2 ? tv::ui::MediaCategoryFilter::image
                                                  : tv::ui::MediaCategoryFilter::all);
    }, true);
    report("a category chip", chip, 0.25);

    {
        // A fast scroll: a page every frame from top to bottom, the loader's
        // threads busy meanwhile; then what was read.
        files.browser().setSelectedCategory(tv::ui::MediaCategoryFilter::all);
        QApplication::processEvents();
        QScrollBar* bar = files.list()->verticalScrollBar();
        const int pages = 40;
        int started = 0;
        for (int page = 0; page <= pages; ++page) {
            bar->setValue(bar->maximum() * page / pages);
            files.list()->viewport()->repaint();
            started = std::max(started, tv::ui::MediaThumbnailLoader::shared().previewsStarted());
            QApplication::processEvents();
        }
        std::printf("%-58s %9d rows pending at the end, %d previews started and not yet delivered at most\n",
                    "fast scroll through 10,000 rows", static_cast<int>(files.pendingPreviews().size()), started);
    }

    // Hover scrub over a 4K clip at 60 moves a second.
    QTemporaryDir clipDir;
    const QString clip = clipDir.filePath(u"uhd.mp4"_s);
    const int made = QProcess::execute(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                    u"testsrc2=size=3840x2160:rate=25:duration=6"_s, u"-c:v"_s,
                                                    u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"25"_s,
                                                    u"-pix_fmt"_s, u"yuv420p"_s, clip});
    if (made == 0) {
        tv::ui::FileBrowserViewModel::Options clipOptions = options;
        clipOptions.fallbackFolder = [&] { return clipDir.path(); };
        tv::ui::CompositorLocalFilesBrowserView clipFiles(viewState, clipOptions);
        clipFiles.resize(300, 400);
        clipFiles.show();
        scanThread.waitForDone();
        QApplication::processEvents();
        auto& rows = *static_cast<tv::ui::MediaBrowserListModel*>(clipFiles.list()->model());
        const tv::ui::MediaBrowserItem item = rows.items().front();
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!rows.loadedDuration(item.id) && Clock::now() < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QRect well = tv::ui::MediaBrowserItemDelegate::wellRect(
            clipFiles.list()->visualRect(rows.index(0)).adjusted(2, 1, -2, -1));
        QWidget* viewport = clipFiles.list()->viewport();
        int shown = 0;
        QImage last = rows.loadedThumbnail(item.id);
        const int moves = 180;
        Figure move;
        double handled = 0;
        double cpu = 0;
        const auto scrubStart = Clock::now();
        for (int i = 0; i < moves; ++i) {
            const double cpuBegin = threadCpuMs();
            const auto begin = Clock::now();
            const QPoint at(well.left() + (i * 7) % well.width(), well.center().y());
            QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            // The answers that came since, and the repaint.
            QApplication::processEvents();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            handled += ms;
            cpu += threadCpuMs() - cpuBegin;
            move.worstMs = std::max(move.worstMs, ms);
            if (rows.loadedThumbnail(item.id) != last) {
                last = rows.loadedThumbnail(item.id);
                ++shown;
            }
            // The rest of the 60 Hz frame is the pointer's.
            std::this_thread::sleep_until(scrubStart + std::chrono::microseconds(16'667) * (i + 1));
        }
        move.meanMs = handled / moves;
        move.cpuMeanMs = cpu / moves;
        const double seconds = std::chrono::duration<double>(Clock::now() - scrubStart).count();
        report("hover scrub: one move over a 4K clip, its answers included", move, 0.05);
        std::printf("%-58s %9.1f frames/s shown, the clip opened %d times in %d moves\n", "hover scrub over a 4K clip",
                    shown / seconds, tv::ui::MediaThumbnailLoader::shared().scrubOpens(), moves);

        // A page of 20 rows, ten 1080p and ten 4K clips, whose previews
        // arrive on the shown list.
        QTemporaryDir pageDir;
        const QString hd = pageDir.filePath(u"hd.mp4"_s);
        const int madeHD = QProcess::execute(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                          u"testsrc2=size=1920x1080:rate=25:duration=2"_s,
                                                          u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s,
                                                          u"-pix_fmt"_s, u"yuv420p"_s, hd});
        for (int i = 0; madeHD == 0 && i < 10; ++i) {
            (void)QFile::copy(hd, pageDir.filePath(u"hd %1.mp4"_s.arg(i)));
            (void)QFile::copy(clip, pageDir.filePath(u"uhd %1.mp4"_s.arg(i)));
        }
        QFile::remove(hd);
        tv::ui::FileBrowserViewModel::Options pageOptions = options;
        pageOptions.fallbackFolder = [&] { return pageDir.path(); };
        QWidget pageHost;
        pageHost.resize(300, 1000);
        pageHost.show();
        QApplication::processEvents();
        auto* page = new tv::ui::CompositorLocalFilesBrowserView(viewState, pageOptions, &pageHost);
        page->setGeometry(0, 0, 300, 1000);
        auto& pageRows = *static_cast<tv::ui::MediaBrowserListModel*>(page->list()->model());
        int arrived = 0;
        QObject::connect(&pageRows, &tv::ui::MediaBrowserListModel::rowLooksChanged, &pageHost, [&] { ++arrived; });
        page->show();
        while (pageRows.rowCount() == 0 || page->list()->viewport()->rect().isEmpty()) {
            scanThread.waitForDone();
            QApplication::processEvents();
        }
        // Each turn of the loop that took an answer, and the two after it
        // (a relayout the list may schedule, the repaint it posts), is
        // timed; the idle turns between are not.
        Figure arrival;
        double spent = 0;
        double spentCpu = 0;
        int followUps = 0;
        const auto pageUntil = Clock::now() + std::chrono::seconds(120);
        while (arrived < pageRows.rowCount() && Clock::now() < pageUntil) {
            const int before = arrived;
            const double cpuStart = threadCpuMs();
            const auto start = Clock::now();
            QApplication::processEvents();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (arrived > before || followUps > 0) {
                spent += ms;
                spentCpu += threadCpuMs() - cpuStart;
                arrival.worstMs = std::max(arrival.worstMs, ms);
            }
            followUps = arrived > before ? 2 : followUps - 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        {
            const double cpuStart = threadCpuMs();
            const auto start = Clock::now();
            QApplication::processEvents();
            spent += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            spentCpu += threadCpuMs() - cpuStart;
        }
        arrival.meanMs = spent / std::max(arrived, 1);
        arrival.cpuMeanMs = spentCpu / std::max(arrived, 1);
        report("a preview arriving on a page of 1080p and 4K rows", arrival, 0.05);
        std::printf("%-58s %9d of %d rows answered\n", "previews of the page", arrived, pageRows.rowCount());
    } else {
        std::printf("hover scrub: skipped (no ffmpeg to make the clip)\n");
    }

    {
        // Four nodes whose probe takes 50 ms each.
        QTemporaryDir dev;
        for (int i = 0; i < 4; ++i) {
            QFile node(dev.filePath(u"video%1"_s.arg(i)));
            (void)node.open(QIODevice::WriteOnly);
        }
        tv::devices::V4L2CaptureBackend::Options v4l2;
        v4l2.deviceFolder = dev.path();
        v4l2.byIdFolder = dev.filePath(u"by-id"_s);
        v4l2.watchForChanges = false;
        v4l2.probe = [](const QString& path) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            tv::devices::V4L2NodeProbe probe;
            probe.outcome = tv::devices::V4L2NodeProbe::Outcome::capture;
            probe.card = u"Card "_s + path.right(1);
            probe.busInfo = u"PCI:0000:0"_s + path.right(1) + u":00.0"_s;
            probe.driver = u"uvcvideo"_s;
            return probe;
        };
        tv::devices::V4L2CaptureBackend backend(v4l2);
        tv::devices::VideoCaptureDeviceDiscovery discovery(backend);
        tv::ui::CompositorLiveCaptureBrowserView::Options captureOptions;
        captureOptions.cameras = &discovery;
        captureOptions.scanNDI = [] { return QStringList(); };
        QThreadPool ndiThread;
        captureOptions.workers = &ndiThread;
        tv::ui::CompositorLiveCaptureBrowserView capture(viewState, captureOptions);
        capture.resize(300, 700);
        capture.show();
        double longest = 0;
        double longestCpu = 0;
        double total = 0;
        const int refreshes = 5;
        for (int r = 0; r < refreshes; ++r) {
            // Let the last refresh end first.
            while (discovery.isRefreshing() || capture.isScanningNDI())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            const auto begin = Clock::now();
            const auto timed = [&](const std::function<void()>& work) {
                const double cpuStart = threadCpuMs();
                const auto start = Clock::now();
                work();
                longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
            };
            timed([&] { capture.refreshAllSources(); });
            // Each pass handles what is pending; the idle waits between
            // passes are not the main thread's work.
            while (discovery.isRefreshing() || capture.isScanningNDI()) {
                timed([] { QApplication::processEvents(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            timed([] { QApplication::processEvents(); });
            total += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        }
        Figure stall;
        stall.meanMs = longest;
        stall.worstMs = longest;
        stall.cpuMeanMs = longestCpu;
        report("Live Capture refresh, 4 nodes x 50 ms: longest stall", stall, 0.25);
        std::printf("%-58s %9.1f ms until the list is back (mean of %d)\n", "Live Capture refresh", total / refreshes,
                    refreshes);
    }

    tv::ui::CompositorTimelineToolbar toolbar(viewState, [] {}, {});
    toolbar.resize(1600, toolbar.height());
    toolbar.show();
    QApplication::processEvents();
    const Figure tick = timedRuns(240, [&](int i) { model->setScrubTime(false, i / 60.0); }, true);
    report("toolbar: one playhead tick", tick, 0.05);
    const Figure zoom = timedRuns(120, [&](int i) { model->setPixelsPerSecond(30 + i); }, true);
    report("toolbar: one zoom step (no timeline)", zoom, 0.05);
    return EXIT_SUCCESS;
}
