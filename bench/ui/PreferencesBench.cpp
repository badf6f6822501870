// The preferences window's main-thread costs against the 16.7 ms frame
// (goals in brackets), each with the event-loop turn and the repaint that
// follow it:
// - opening the window the first time (<= 6) and again after closing (<= 1);
// - a category switch, which makes the new pane (<= 2);
// - expanding the Qt notice of the acknowledgements, about 134 KB (<= 2);
// - a keystroke in the Shortcuts filter and in the acknowledgements' (<= 0.25);
// - the theme brightness dragged at 60 changes a second, each change stored
//   in a file and the window recoloured (<= 0.5).
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first, since the figures move with it. Without a
// display it runs on Qt's offscreen platform.

#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcutStore.h"
#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaylistManager.h"
#include "ui/preferences/AcknowledgementsPane.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/preferences/ShortcutsPane.h"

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
#include <functional>

namespace {

using namespace tv::bench::ui;

// Every figure here takes in the event-loop turn and the paint that follow.
Figure settledRuns(int runs, const std::function<void(int)>& run)
{
    return timedRuns(runs, run, true);
}

constexpr int kRuns = 40;
constexpr int kKeystrokes = 200;
constexpr int kDragChanges = 120;  // two seconds at 60 changes a second

void type(QWidget* field, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(field, &up);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("load average %s; platform %s\n", loadAverage().c_str(),
                qUtf8Printable(QGuiApplication::platformName()));

    QTemporaryDir folder;
    tv::platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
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

    tv::app::SettingsManager::Options settingsOptions;
    settingsOptions.defaults = &defaults;
    settingsOptions.errorManager = &errors;
    tv::app::SettingsManager settings(settingsOptions);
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
    panel.errors = &errors;
    panel.keyboard = &keyboard;
    panel.defaults = &defaults;

    // The main window is up before the preferences open: Qt's font
    // database and style are loaded by then.
    {
        QWidget warmUp;
        auto* field = new QLineEdit(QStringLiteral("warm"), &warmUp);
        field->show();
        warmUp.show();
        QApplication::processEvents();
    }

    using tv::ui::PreferenceCategory;
    std::unique_ptr<tv::ui::PreferencesWindow> window;
    {
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        window = std::make_unique<tv::ui::PreferencesWindow>(panel);
        window->present();
        QApplication::processEvents();
        window->repaint();
        Figure first;
        first.meanMs = first.worstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        first.cpuMeanMs = threadCpuMs() - cpuStart;
        report("opening the window the first time", first, 6);
    }
    report("opening it again after closing it", settledRuns(kRuns, [&](int) {
               window->close();
               QApplication::processEvents();
               window->present();
           }),
           1);

    const PreferenceCategory panes[] = {PreferenceCategory::cueDefaults, PreferenceCategory::shortcuts,
                                        PreferenceCategory::about, PreferenceCategory::acknowledgements,
                                        PreferenceCategory::general};
    report("a category switch (five panes in turn)", settledRuns(kRuns, [&](int i) {
               window->selectCategory(panes[static_cast<size_t>(i) % std::size(panes)]);
           }),
           2);

    window->selectCategory(PreferenceCategory::acknowledgements);
    QApplication::processEvents();
    auto* acknowledgements = qobject_cast<tv::ui::AcknowledgementsPane*>(window->currentPane());
    report("expanding or collapsing the Qt notice, in turn", settledRuns(kRuns, [&](int) {
               acknowledgements->toggleExpanded(QStringLiteral("qt"));
           }),
           2);
    const QString letters = QStringLiteral("qtlibffmpegpipewirejack");
    report("a keystroke in the acknowledgements' filter", settledRuns(kKeystrokes, [&](int i) {
               if (i % 6 == 0)
                   acknowledgements->filterField()->clear();
               type(acknowledgements->filterField(), letters.mid(i % letters.size(), 1));
           }),
           0.25);

    window->selectCategory(PreferenceCategory::shortcuts);
    QApplication::processEvents();
    auto* shortcutsPane = qobject_cast<tv::ui::ShortcutsPane*>(window->currentPane());
    const QString words = QStringLiteral("selectcuedeletecompositor");
    report("a keystroke in the Shortcuts filter", settledRuns(kKeystrokes, [&](int i) {
               if (i % 6 == 0)
                   shortcutsPane->filterField()->clear();
               type(shortcutsPane->filterField(), words.mid(i % words.size(), 1));
           }),
           0.25);

    window->selectCategory(PreferenceCategory::general);
    QApplication::processEvents();
    auto* general = qobject_cast<tv::ui::GeneralPane*>(window->currentPane());
    report("a brightness change while dragging, stored and recoloured",
           settledRuns(kDragChanges,
                     [&](int i) { general->brightnessSlider()->setValue((i * 7) % 440); }),
           0.5);
    // The reference: the settings storing the value in their file, without
    // the window (the owner's share of the drag).
    {
        tv::app::SettingsManager::Options storeOptions;
        storeOptions.defaults = &defaults;
        storeOptions.errorManager = &errors;
        tv::app::SettingsManager alone(storeOptions);
        report("  of which storing the brightness (settings alone)", settledRuns(kDragChanges, [&](int i) {
                   alone.setThemeBrightness(((i * 7) % 440) / 1000.0);
               }),
               0.5);
    }
    keyboard.stopMonitoring();
    return 0;
}
