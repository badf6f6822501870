// The shell's interactive paths, each timed against the 16.7 ms frame on a
// 5,000-cue show in a 1920x1080 main window (goals in brackets):
// - Return through the keyboard filter to the playback engine's take, and
//   an unbound key (<= 0.02 each);
// - the down arrow held at 30 repeats a second, each step with the event
//   loop turn that follows it (<= 0.25 per step);
// - the brightness slider and the divider dragged at 60 changes a second,
//   each change storing its default in a file and repainting the window
//   (<= 0.5 per change);
// - a menu refresh while a cue plays (<= 0.02), and refreshes per turn;
// - the log drawer over 10,000 entries: opening it and one search
//   keystroke (<= 0.5 each), a new entry while it is open (<= 0.1).
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first, since the figures move with it.
//
// Usage: tv_bench_ui_shell [--cues N] (default 5000). Without a display it
// runs on Qt's offscreen platform.

#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "ui/shell/ErrorLogDrawerView.h"
#include "ui/shell/HeaderBar.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MenuBar.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace tv::bench::ui;

constexpr int kKeyPresses = 300;
constexpr int kArrowSteps = 300;      // ten seconds held at 30 repeats a second
constexpr int kDragChanges = 120;     // two seconds at 60 changes a second
constexpr int kMenuRefreshes = 500;
constexpr int kDrawerEntries = 10'000;
constexpr int kDrawerRuns = 20;

void press(QWidget* target, int key, bool autoRepeat = false)
{
    // The path of a real key: the override the shortcut map asks first, then the press.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &override);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &up);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int cueCount = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(10, std::atoi(argv[i + 1]));
    }
    std::printf("load average %s; %d cues; platform %s\n", loadAverage().c_str(), cueCount,
                qUtf8Printable(QGuiApplication::platformName()));

    QTemporaryDir folder;
    // The window's and the settings' defaults in a real file, written on every change.
    tv::platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    (void)defaults.setBool(QStringLiteral("hasCompletedFirstRun"), true);
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("CrashReports")));
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = &defaults;
    errorOptions.crashReportSink = &sink;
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
    std::vector<tv::model::PlaylistItem> cues;
    for (int i = 0; i < cueCount; ++i)
        cues.emplace_back(QUrl(), QStringLiteral("Cue %1").arg(i + 1), tv::model::MediaType::wait);
    for (auto& cue : cues)
        cue.duration = 3600.0;  // a wait that outlasts the run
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
    tv::app::InMemoryShortcutStore shortcuts;
    tv::app::KeyboardHandler::Options keyboardOptions;
    keyboardOptions.store = &shortcuts;
    keyboardOptions.errorManager = &errors;
    tv::app::KeyboardHandler keyboard(keyboardOptions);
    keyboard.setPlaylistManager(&hub);
    keyboard.startMonitoring();

    tv::ui::PanelServices panel;
    panel.hub = &hub;
    panel.settings = &settings;
    panel.interfaceState = &state;
    panel.errors = &errors;
    panel.keyboard = &keyboard;
    panel.defaults = &defaults;
    tv::ui::MainWindow window(panel);
    window.resize(1920, 1080);
    window.show();
    window.activateWindow();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QWidget* target = window.centralWidget();

    // ---- keys ----
    {
        const Figure go = timedRuns(kKeyPresses, [&](int) { press(target, Qt::Key_Return); });
        report("Return through the filter to the engine's take", go, 0.02);
        QApplication::processEvents();
        std::printf("  (the program is now cue %s)\n",
                    hub.activeProgramItem() ? qUtf8Printable(hub.activeProgramItem()->name) : "none");
        report("an unbound key (F7)", timedRuns(kKeyPresses, [&](int) { press(target, Qt::Key_F7); }), 0.02);
        press(target, Qt::Key_Escape);
        QApplication::processEvents();
    }
    {
        hub.playbackController().selectItem(hub.items().front());
        const Figure step = timedRuns(kArrowSteps, [&](int) {
            press(target, Qt::Key_Down, true);
            QApplication::processEvents();
        });
        report("down arrow held, per step with its event-loop turn", step, 0.25);
        std::printf("  (selected after %d steps: %s)\n", kArrowSteps,
                    hub.selectedItem() ? qUtf8Printable(hub.selectedItem()->name) : "none");
    }

    // ---- drags ----
    {
        auto* slider = window.headerBar()->findChild<QSlider*>();
        const Figure drag = timedRuns(kDragChanges, [&](int i) {
            slider->setValue(100 + (i * 7) % 800);
            window.repaint();
        });
        report("brightness slider, per change (default stored, 1080p repaint)", drag, 0.5);
        settings.setThemeBrightness(0);
        const Figure divider = timedRuns(kDragChanges, [&](int i) {
            window.setTopSectionHeight(300 + (i * 3) % 400);
            window.repaint();
        });
        report("divider drag, per change (default stored, 1080p repaint)", divider, 0.5);
        // What the two drags are made of.
        report("  of which: one default stored in the file",
               timedRuns(kDragChanges, [&](int i) { (void)defaults.setDouble(QStringLiteral("probe"), i); }), 0.5);
        report("  of which: one 1080p repaint of the window", timedRuns(kDragChanges, [&](int) { window.repaint(); }),
               0.5);
    }

    // ---- menus ----
    {
        press(target, Qt::Key_Return);  // a cue plays
        QApplication::processEvents();
        const Figure refresh = timedRuns(kMenuRefreshes, [&](int) { window.menus()->refresh(); });
        report("menu refresh while a cue plays", refresh, 0.02);
        const int before = window.menus()->refreshCount();
        for (int i = 0; i < 100; ++i)
            Q_EMIT hub.objectWillChange();
        QApplication::processEvents();
        std::printf("  (100 changes in one turn gave %d refresh(es))\n", window.menus()->refreshCount() - before);
        press(target, Qt::Key_Escape);
        QApplication::processEvents();
    }

    // ---- the log drawer ----
    {
        for (int i = 0; i < kDrawerEntries; ++i)
            errors.log(i % 3 == 0 ? tv::diagnostics::ErrorSeverity::warning : tv::diagnostics::ErrorSeverity::info,
                       tv::diagnostics::KnownErrorCategory::general, QStringLiteral("Entry %1").arg(i),
                       QStringLiteral("Something happened to source %1 on output %2").arg(i).arg(i % 7));
        errors.dismissActiveBanner();
        QApplication::processEvents();
        std::printf("  (%lld entries in the history)\n", static_cast<long long>(errors.errorHistory().size()));
        // The drawer is closed (with its turn) before each opening, outside the time.
        Figure openOnly;
        for (int i = 0; i < kDrawerRuns; ++i) {
            errors.setLogDrawerOpen(false);
            QApplication::processEvents();
            const auto start = Clock::now();
            errors.setLogDrawerOpen(true);
            window.repaint();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            openOnly.meanMs += ms / kDrawerRuns;
            openOnly.worstMs = std::max(openOnly.worstMs, ms);
        }
        report("drawer with 10,000 entries: opening it", openOnly, 0.5);
        auto* search = window.logDrawer()->findChild<QLineEdit*>();
        const Figure keystroke = timedRuns(kDrawerRuns, [&](int i) {
            search->setText(i % 2 ? QStringLiteral("sou") : QStringLiteral("sour"));
            window.repaint();
        });
        report("drawer with 10,000 entries: one search keystroke", keystroke, 0.5);
        search->clear();
        const Figure entry = timedRuns(kDrawerRuns, [&](int i) {
            errors.log(tv::diagnostics::ErrorSeverity::info, tv::diagnostics::KnownErrorCategory::general,
                       QStringLiteral("Late %1").arg(i), QStringLiteral("A new entry while the drawer is open"));
            window.repaint();
        });
        report("drawer open: a new entry (1080p repaint)", entry, 0.1);
        // What a running application does: the turn paints what changed.
        const Figure entryTurn = timedRuns(kDrawerRuns, [&](int i) {
            errors.log(tv::diagnostics::ErrorSeverity::info, tv::diagnostics::KnownErrorCategory::general,
                       QStringLiteral("Later %1").arg(i), QStringLiteral("A new entry while the drawer is open"));
            QApplication::processEvents();
        });
        report("drawer open: a new entry (its event-loop turn)", entryTurn, 0.1);
    }
    errors.waitForLogWrites();
    return 0;
}
