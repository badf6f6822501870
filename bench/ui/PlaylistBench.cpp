// The cue list's paths against the 16.7 ms frame, on a 5,000-cue show with
// thumbnails and jumps in a 1000 x 900 list (goals in brackets):
// - first show of the list: made, laid out and painted (<= 6);
// - scrolling one page, with its repaint (<= 0.5);
// - one cue's change on air: the view model's turn, the rows told, the
//   repaint (<= 0.25; rows repainted <= 3);
// - one programTime tick: the active row's time slot and bar repainted
//   (<= 0.05);
// - a row dragged across 500 rows: each row entered moves the cue, the
//   rows follow and repaint (<= 0.5 per row entered), with one copy of the
//   5,000-cue list timed alongside for reference.
// Each figure is the mean over its runs with the worst run; the machine's
// load average is printed first, since the figures move with it.
//
// Usage: tv_bench_playlist [--cues N] (default 5000) [--grab FILE]: with
// --grab, the main window with the cue list and the preview monitor is
// also written to FILE as shown after the runs (to look at). Without a
// display it runs on Qt's offscreen platform.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaybackTimeTracker.h"
#include "model/CueColor.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/monitors/MonitorPanels.h"
#include "ui/playlist/PlaylistDragController.h"
#include "ui/playlist/PlaylistListModel.h"
#include "ui/playlist/PlaylistView.h"
#include "ui/playlist/PlaylistViewModel.h"
#include "ui/playlist/PlaylistPanels.h"
#include "ui/shell/MainWindow.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace tv::bench::ui;


// Counts the rows the delegate paints: the repaint's real cost.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QListView& list) : list_(list) { list.viewport()->installEventFilter(this); }
    int rowsPainted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            for (int row = 0; row < list_.model()->rowCount(); ++row) {
                const QRect rect = list_.visualRect(list_.model()->index(row, 0));
                if (rect.bottom() < 0)
                    continue;
                if (rect.top() > list_.viewport()->height())
                    break;
                if (region.intersects(rect))
                    ++rowsPainted;
            }
        }
        return false;
    }

private:
    QListView& list_;
};

// What the main window's turn does after an event: posted calls run, then
// the repaint of what was marked dirty is flushed.
void turn(QWidget&)
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int cueCount = 5000;
    QString grabFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(600, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--grab") == 0)
            grabFile = QString::fromLocal8Bit(argv[i + 1]);
    }
    std::printf("load average %s; %d cues; platform %s\n", loadAverage().c_str(), cueCount,
                qUtf8Printable(QGuiApplication::platformName()));

    QTemporaryDir folder;
    tv::platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = &defaults;
    tv::diagnostics::ErrorManager errors(errorOptions);
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = &defaults;
    services.errorManager = &errors;
    services.isTestHarness = true;
    tv::playout::PlaylistManager hub(services);
    standIns.attach(&hub);

    // Thumbnails on every cue, every tenth cue jumping to one of 20 targets.
    auto thumbnail = std::make_shared<QImage>(160, 90, QImage::Format_RGB32);
    thumbnail->fill(QColor(40, 90, 160));
    std::vector<tv::model::PlaylistItem> cues;
    for (int i = 0; i < cueCount; ++i) {
        cues.emplace_back(QUrl(), QStringLiteral("Cue %1").arg(i + 1), tv::model::MediaType::video);
        cues.back().duration = 3600.0;
        cues.back().thumbnail = thumbnail;
        cues.back().cueID = QString::number(i + 1);
    }
    for (int i = 0; i < cueCount; i += 10)
        cues[static_cast<size_t>(i)].jumpTargetID = cues[static_cast<size_t>((i * 7919) % 20 * 17 % cueCount)].id;
    hub.setItems(cues);
    hub.playbackController().selectItem(hub.items().front());

    tv::app::SettingsManager::Options settingsOptions;
    settingsOptions.defaults = &defaults;
    settingsOptions.errorManager = &errors;
    tv::app::SettingsManager settings(settingsOptions);
    tv::app::UIStateController::Options stateOptions;
    stateOptions.defaults = &defaults;
    stateOptions.errorManager = &errors;
    tv::app::UIStateController state(stateOptions);
    tv::ui::PanelServices panel;
    panel.hub = &hub;
    panel.settings = &settings;
    panel.interfaceState = &state;
    panel.errors = &errors;
    panel.defaults = &defaults;

    // ---- first show ----
    std::unique_ptr<tv::ui::PlaylistView> view;
    const Figure firstShow = timedRuns(5, [&](int) {
        view = std::make_unique<tv::ui::PlaylistView>(panel);
        view->resize(1000, 900);
        view->show();
        turn(*view);
        view->repaint();  // painted, not only laid out
    });
    report("first show of the list", firstShow, 6);
    QListView& list = *view->listView();
    PaintCounter painted(list);
    // The rows out of sight are laid out in later turns: let them finish.
    for (int i = 0, stable = 0; i < 1000 && stable < 5; ++i) {
        const int maximum = list.verticalScrollBar()->maximum();
        turn(*view);
        stable = list.verticalScrollBar()->maximum() == maximum ? stable + 1 : 0;
    }

    // ---- scrolling a page ----
    QScrollBar& bar = *list.verticalScrollBar();
    const Figure scroll = timedRuns(60, [&](int i) {
        bar.setValue((i % 2 == 0) ? bar.value() + bar.pageStep() : bar.value() + bar.pageStep() / 2);
        turn(*view);
    });
    report("scrolling a page", scroll, 0.5);
    bar.setValue(0);
    turn(*view);

    // ---- a cue's change on air ----
    tv::playout::PlaybackEngine& engine = hub.playbackEngine();
    engine.setActiveBuffer(tv::model::ActiveBuffer::a);
    int rowsOnAir = 0;
    long rowsOnAirTotal = 0;
    const Figure onAir = timedRuns(100, [&](int i) {
        painted.rowsPainted = 0;
        engine.setCurrentProgramItem(tv::model::ActiveBuffer::a, hub.items()[static_cast<size_t>(1 + i % 10)]);
        turn(*view);
        rowsOnAir = std::max(rowsOnAir, painted.rowsPainted);
        rowsOnAirTotal += painted.rowsPainted;
    });
    report("one cue's change on air", onAir, 0.25);
    std::printf("%-58s %9.2f (worst %d; goal <= 3)\n", "  rows repainted (mean)", rowsOnAirTotal / 100.0, rowsOnAir);

    // ---- programTime ticks ----
    int rowsTick = 0;
    long rowsTickTotal = 0;
    const Figure tick = timedRuns(300, [&](int i) {
        painted.rowsPainted = 0;
        hub.timeTracker().setProgramTime(10.0 + i / 60.0);
        turn(*view);
        rowsTick = std::max(rowsTick, painted.rowsPainted);
        rowsTickTotal += painted.rowsPainted;
    });
    report("one programTime tick", tick, 0.05);
    std::printf("%-58s %9.2f (worst %d)\n", "  rows repainted (mean)", rowsTickTotal / 300.0, rowsTick);

    // ---- a row dragged across 500 rows ----
    const Figure copy = timedRuns(50, [&](int) {
        std::vector<tv::model::PlaylistItem> copied = hub.items();
        (void)copied;
    });
    tv::ui::PlaylistDragController& drag = view->dragController();
    tv::model::PlaylistItem dragged = hub.items()[100];
    drag.begin(dragged);
    QMimeData data;
    data.setData(QString::fromLatin1(tv::ui::PlaylistView::kCueIDMimeType),
                 dragged.id.toString(QUuid::WithoutBraces).toUpper().toLatin1());
    const Figure perRow = timedRuns(500, [&](int i) {
        // The pointer enters the row below the dragged one.
        const QUuid target = hub.items()[static_cast<size_t>(101 + i)].id;
        drag.enter(target);
        view->syncNow();
        turn(*view);
    });
    drag.drop();
    drag.end();
    for (int i = 0; i < 10; ++i)
        turn(*view);
    report("a row dragged: each of 500 rows entered", perRow, 0.5);
    report("  reference: one copy of the cue list", copy, 1e9);
    std::printf("undo step registered: %s\n", hub.undoStack().isEmpty() ? "no" : qUtf8Printable(hub.undoStack().last()));

    if (!grabFile.isEmpty()) {
        view.reset();
        hub.setIsShowModeLocked(true);
        hub.playbackController().selectItem(hub.items()[2]);
        tv::model::PlaylistItem coloured = hub.items()[3];
        coloured.cueColor = tv::model::CueColor::green;
        coloured.playbackSpeed = 1.5;
        coloured.isLooping = true;
        hub.playbackController().updateItem(coloured);
        tv::ui::MainWindow window(panel);
        tv::ui::installMonitorPanels(window, panel);
        tv::ui::installPlaylistPanels(window, panel);
        window.resize(1600, 1000);
        window.show();
        for (int i = 0; i < 30; ++i)
            turn(window);
        hub.timeTracker().setProgramTime(75);
        turn(window);
        std::printf("grab written to %s: %s\n", qUtf8Printable(grabFile),
                    window.grab().save(grabFile) ? "yes" : "no");
    }
    return 0;
}
