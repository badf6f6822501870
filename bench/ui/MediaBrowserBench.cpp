// The media browser's and the timeline toolbar's main-thread costs against
// the 16.7 ms frame, on a folder of 10,000 media files (clips, stills and
// ten 500-frame sequences; empty files: the scan reads names, never media):
// - the scan on its thread, reported as a ratio to a plain QDir listing;
// - publishing the result to a shown Files tab (<= 1 frame);
// - a search keystroke and a category chip (<= 0.25 each);
// - the toolbar while the preview plays: one playhead tick (<= 0.05) and a
//   zoom-slider step without the timeline (<= 0.05).
// The machine's load average is printed first, since the figures move with it.
//
// Usage: tv_bench_ui_media_browser. Without a display it runs on Qt's
// offscreen platform.

#include "compositor/StageCompositorFakes.h"
#include "platform/UserDefaults.h"
#include "ui/common/DoubleSlider.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"
#include "ui/compositor/browser/MediaDirectoryScan.h"
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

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
    tv::ui::MediaBrowserFavoritesManager favourites(defaults.get());
    QThreadPool scanThread;
    scanThread.setMaxThreadCount(1);
    tv::ui::FileBrowserViewModel::Options options;
    options.defaults = defaults.get();
    options.favorites = &favourites;
    options.scanThread = &scanThread;
    options.fallbackFolder = [&] { return dir.path(); };
    tv::ui::CompositorLocalFilesBrowserView files(*model, options);
    files.resize(300, 900);
    files.show();
    scanThread.waitForDone();
    // The first answer is posted: time its publishing and first paint.
    const Figure publish = timedRuns(1, [&](int) { QApplication::sendPostedEvents(); }, true);
    report("publishing 10,000 rows and the first paint", publish, 1.0);
    const Figure refresh = timedRuns(5, [&](int) {
        files.browser().refresh();
        scanThread.waitForDone();
        QApplication::sendPostedEvents();
    }, true);
    report("a rescan, its scan thread included, and the repaint", refresh, 1.0);
    const Figure keystroke = timedRuns(20, [&](int i) {
        files.browser().setSearchQuery(i % 2 ? u"clip 1"_s : u"clip 12"_s);
    }, true);
    report("a search keystroke", keystroke, 0.25);
    const Figure chip = timedRuns(20, [&](int i) {
        files.browser().setSelectedCategory(i % 2 ? tv::ui::MediaCategoryFilter::image
                                                  : tv::ui::MediaCategoryFilter::all);
    }, true);
    report("a category chip", chip, 0.25);

    tv::ui::CompositorTimelineToolbar toolbar(*model, [] {}, {});
    toolbar.resize(1600, toolbar.height());
    toolbar.show();
    QApplication::processEvents();
    const Figure tick = timedRuns(240, [&](int i) { model->setScrubTime(false, i / 60.0); }, true);
    report("toolbar: one playhead tick", tick, 0.05);
    const Figure zoom = timedRuns(120, [&](int i) { model->setPixelsPerSecond(30 + i); }, true);
    report("toolbar: one zoom step (no timeline)", zoom, 0.05);
    return EXIT_SUCCESS;
}
