#pragma once
// Application: the composition root. Prepares the process (SIGPIPE
// ignored, the crash-report opt-in applied), then makes the long-lived
// controllers in their start-up order: the playout hub, which builds every
// show manager through the factories installed here, the keyboard handler,
// the shared error manager, the update checker and the termination
// delegate. The main window is built on it and handed back with
// attachMainWindow. Main thread only; one per process, made after the
// QApplication.
//
// Adding a subsystem: give it a make<Name> step in installFactories (or a
// member before the hub when the hub's factories need it), nothing else.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QWidget;

namespace tv::compositor {
class DetachedCanvasPresenter;
class StageCompositorViewModel;
}  // namespace tv::compositor
namespace tv::control {
class ExternalControlManager;
class StageSyncEngine;
}
namespace tv::devices {
class NDIOutputManager;
class VideoCaptureDeviceDiscovery;
}
namespace tv::output {
class DisplayOutputContext;
class DisplayOutputWindow;
class OutputRoutingManager;
}  // namespace tv::output
namespace tv::playout {
class PlaylistManager;
struct PlayoutServices;
}  // namespace tv::playout
namespace tv::project {
class CueAddHost;
class ProjectFileManager;
}
namespace tv::platform {
class AudioDeviceMonitor;
class CrashReportingPreference;
class DisplayModeSwitcher;
}  // namespace tv::platform

namespace tv::watchfolders {
class WatchfolderManager;
}

namespace tv::app {

class AppTerminationDelegate;
class AppUpdater;
class HelpManager;
class PreferenceWriteReporter;
class KeyboardHandler;
class ProjectCommands;
class SettingsManager;
struct ShellPresenters;
class UIStateController;

class Application final : public QObject {
    Q_OBJECT

public:
    // `presenters` are what the application shows its alerts, panels and
    // update offer with (ui::makeShellPresenters in the program).
    explicit Application(ShellPresenters presenters, QObject* parent = nullptr);
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    [[nodiscard]] playout::PlaylistManager& playlistManager();
    // Made by the hub at its settings and interface-state steps; live as
    // long as the hub.
    [[nodiscard]] SettingsManager& settings();
    [[nodiscard]] UIStateController& uiState();
    [[nodiscard]] KeyboardHandler& keyboardHandler();
    [[nodiscard]] AppTerminationDelegate& terminationDelegate();
    // New, Open and Open Recent as the menus run them.
    [[nodiscard]] ProjectCommands& projectCommands();
    // What the program monitor's renderer reads and reports to, as the
    // output windows' renderers do; empty when the hub has no windows.
    [[nodiscard]] std::weak_ptr<output::DisplayOutputContext> displayContext() const;
    // The output canvas and its routing; null before the hub made it.
    [[nodiscard]] output::OutputRoutingManager* routingManager() const;
    // The master renderer and NDI output; null before the hub made it.
    [[nodiscard]] devices::NDIOutputManager* ndiOutput() const;
    // The capture devices the views list; lives as long as the application.
    [[nodiscard]] devices::VideoCaptureDeviceDiscovery* captureDiscovery() const;
    // The program output windows open now, in the order they opened.
    [[nodiscard]] std::vector<output::DisplayOutputWindow*> outputWindows() const;
    // Where the compositor's detached canvas is shown (not owned; must
    // outlive the application or be set back to null first).
    void setDetachedCanvasPresenter(compositor::DetachedCanvasPresenter* presenter);
    // The external-control dispatcher and its engines; null until the hub
    // made it.
    [[nodiscard]] control::ExternalControlManager* externalControl() const;
    // The stage compositor's model; null until it is made.
    [[nodiscard]] compositor::StageCompositorViewModel* stageCompositor() const;
    // Where the controls panel adds cues; null without project files.
    [[nodiscard]] project::CueAddHost* cueAdds() const;
    // Null only if the hub was made without project files.
    [[nodiscard]] project::ProjectFileManager* projectFiles() const;
    [[nodiscard]] const HelpManager& help() const;
    [[nodiscard]] AppUpdater& updater();
    [[nodiscard]] platform::CrashReportingPreference& crashReporting();
    [[nodiscard]] PreferenceWriteReporter& preferenceWrites();
    // Scans every watch folder of the project now.
    void scanWatchfoldersNow();
    // The redundancy link; null before the hub made it.
    [[nodiscard]] control::StageSyncEngine* stageSync() const;
    // The project's watch folders; null without project files.
    [[nodiscard]] watchfolders::WatchfolderManager* watchfolders() const;
    // Reports audio devices coming and going.
    [[nodiscard]] platform::AudioDeviceMonitor& audioDevices();
    // Switches the modes of the displays outputs are bound to (RandR on
    // X11); the modes it changed go back when a display loses its output,
    // at quit, and at the next start after a crash.
    [[nodiscard]] platform::DisplayModeSwitcher& displayModes();

    // The window that panels and alerts belong to; not owned, may go first.
    // The show keys work from then on, and closing it asks before it
    // loses work or takes a show down.
    void attachMainWindow(QWidget* window);

    // Opens documents from the command line, another start or a drop on
    // the main window through the hub's document open: the first project
    // (the others are named in a warning; one show is open at a time) and
    // each composition, each once. `ignored` arguments get a warning. The
    // caller waits for the session-restore question first.
    void openDocuments(const QList<QUrl>& documents, const QStringList& ignored = {});

    // Runs the hub's termination steps if the quit did not (every control
    // input and engine stops, nothing of theirs is delivered afterwards),
    // then waits for the runtime log's pending writes; the last call before
    // exit.
    void finish();

private:
    struct Parts;

    void prepareProcess();
    void makeDisplayModes();
    void makeHub();
    void installFactories(playout::PlayoutServices& services);
    void makeProjectCommands();
    void makeUpdater();


    std::unique_ptr<Parts> parts_;  // the hub goes first, then what it was built on
};

}  // namespace tv::app
