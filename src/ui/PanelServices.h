#pragma once
// What the composition root hands every view: the hub and the controllers
// the views read and write through, and the callbacks that open the
// windows of later panels. No view reaches a singleton on its own.
// Pointers are non-owning and outlive the views. Main thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tv::app {
class AppUpdater;
class HelpManager;
class PreferenceWriteReporter;
class KeyboardHandler;
class ProjectCommands;
class SettingsManager;
class UIStateController;
}  // namespace tv::app
namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::control {
class ExternalControlManager;
class StageSyncEngine;
}  // namespace tv::control
namespace tv::watchfolders {
class WatchfolderManager;
}
namespace tv::devices {
class VideoCaptureDeviceDiscovery;
}
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class AudioDeviceMonitor;
class CrashReportingPreference;
class DisplayLinkTickSource;
class DisplayModeSwitcher;
class StepScheduler;
class UserDefaults;
class Workspace;
}  // namespace tv::platform
namespace tv::media {
class FrameBus;
}
namespace tv::output {
class DeckLinkSDIManager;
class DisplayOutputContext;
class DisplayOutputWindow;
class MeshWarpRenderer;
class OutputRoutingManager;
}  // namespace tv::output
namespace tv::playout {
class PlaylistManager;
}
namespace tv::project {
class CueAddHost;
class ProjectFileManager;
}  // namespace tv::project

namespace tv::ui {

class CompositorViewState;

struct PanelServices {
    playout::PlaylistManager* hub = nullptr;
    app::SettingsManager* settings = nullptr;
    app::UIStateController* interfaceState = nullptr;
    diagnostics::ErrorManager* errors = nullptr;
    app::KeyboardHandler* keyboard = nullptr;
    app::ProjectCommands* projectCommands = nullptr;
    platform::UserDefaults* defaults = nullptr;  // the window's own keys; none: UserDefaults::standard()
    // The project files the hub made; null when it made none.
    std::function<project::ProjectFileManager*()> projectFiles;
    // The stage compositor's model; null (or none) until it is made; none:
    // compositor mode cannot be entered from the menu.
    std::function<compositor::StageCompositorViewModel*()> stageCompositor;
    // What the program monitor's renderer reads and reports its screen's
    // refresh to; none: the monitor shows the master canvas and reports nothing.
    std::function<std::weak_ptr<output::DisplayOutputContext>()> displayContext;
    // The program output windows open now; none: the grid and the HUD show
    // over the program monitor only.
    std::function<std::vector<output::DisplayOutputWindow*>()> outputWindows;
    // The output canvas and its routing; none (or null) until the hub made it.
    std::function<output::OutputRoutingManager*()> routing;
    media::FrameBus* frameBus = nullptr;  // where the master canvas is published; null: the shared bus
    // Paces the live pictures; none: each follows its screen's refresh.
    std::function<std::shared_ptr<platform::DisplayLinkTickSource>()> makeTickSource;
    // Where the controls panel adds cues; none (or null): its add buttons do nothing.
    std::function<project::CueAddHost*()> cueAdds;
    // Shows the output patch bay; none: "Advanced..." does nothing and
    // "Output Patch Bay..." is greyed.
    std::function<void()> showPatchBay;
    // Opens the preferences window; none: the main window's own.
    std::function<void()> openSettings;
    // Quits after the termination delegate's question; none: Quit is absent.
    std::function<void()> quit;
    // Opens project and composition files dropped on the main window the
    // way a start's arguments are opened (`ignored`: the drop's other
    // files); none: the main window takes no drop.
    std::function<void(const QList<QUrl>& documents, const QStringList& ignored)> openDocuments;
    // The manual, the support mail and the web site; none: those Help items are absent.
    const app::HelpManager* help = nullptr;
    // The asked-for update checks; none: "Check for Updates..." is absent.
    app::AppUpdater* updater = nullptr;
    // Scans every watch folder now; none: the item is absent.
    std::function<void()> scanWatchfolders;
    // The crash-report opt-in; none: the welcome sheet has no toggle.
    platform::CrashReportingPreference* crashReporting = nullptr;
    // Switches the video modes of the displays outputs are bound to; none:
    // displays keep their modes and the patch bay says so.
    platform::DisplayModeSwitcher* displayModes = nullptr;
    // Reports a preference that could not be stored; none: not reported.
    app::PreferenceWriteReporter* preferenceWrites = nullptr;
    // The external-control manager and its engines; none (or null): the
    // OSC, MIDI, timecode and Art-Net settings tabs are absent.
    std::function<control::ExternalControlManager*()> externalControl;
    // The one stage-sync engine; none (or null): its settings tab is absent.
    std::function<control::StageSyncEngine*()> stageSync;
    // The watch-folder manager; none (or null): its settings tab is absent.
    std::function<watchfolders::WatchfolderManager*()> watchfolders;
    // Asks for a folder to watch (empty: cancelled); none: a folder dialog.
    std::function<QString(QWidget* parent)> chooseWatchfolder;
    // Tells when audio devices come and go (the LTC input list follows);
    // none (or null): the list is read only when its picker opens.
    std::function<platform::AudioDeviceMonitor*()> audioDevices;
    // The output settings' sections that the preferences show under "Audio
    // Output" and "NDI Output", made in `parent`; none: the theme's background.
    std::function<QWidget*(QWidget* parent)> audioOutputSection;
    std::function<QWidget*(QWidget* parent)> ndiOutputSection;
    // Times the views' short-lived marks ("Copied"); none: the event loop's timers.
    platform::StepScheduler* steps = nullptr;
    // Opens files and folders with the desktop; none: platform::Workspace::system().
    platform::Workspace* workspace = nullptr;
    // Selects files in the file manager; none: their folder opens instead.
    std::function<void(const QStringList& paths)> revealInFileManager;
    // What the stage compositor's panels of `editor` share and the show does
    // not keep (canvas zoom and pan, row heights, panel colours): one per
    // editor, made by the composition root. Null (or none): the editor's
    // panels are not made.
    std::function<CompositorViewState*(compositor::StageCompositorViewModel& editor)> compositorViewState;
    // The stage compositor's panels, each made in `parent` for the model and
    // its view state. None: the slot shows an empty panel (a tab keeps its title).
    using CompositorPanelFactory = std::function<QWidget*(compositor::StageCompositorViewModel* model, QWidget* parent)>;
    CompositorPanelFactory compositorTimeline;   // the main window's list slot in compositor mode
    CompositorPanelFactory compositorCanvas;     // the canvas card and the detached canvas window
    CompositorPanelFactory canvasZoomControls;   // beside the canvas
    CompositorPanelFactory compositorInspector;  // the inspector's compositor face
    CompositorPanelFactory clipInspector;        // the inspector pane's clip tab
    CompositorPanelFactory canvasProperties;     // the inspector pane's canvas tab
    CompositorPanelFactory mediaBrowser;         // beside the stage canvas
    // The row above the timeline; `onZoomToFit` fits the composition to the
    // timeline's width. None: no row.
    std::function<QWidget*(compositor::StageCompositorViewModel* model, std::function<void()> onZoomToFit,
                           QWidget* parent)>
        timelineToolbar;
    // Lists the capture devices; none (or null): no cameras or capture cards are offered.
    std::function<devices::VideoCaptureDeviceDiscovery*()> captureDiscovery;
    // The NDI runtime's file, for the acknowledgements; none: the NDI
    // library's own search (devices::NDILibrary::locateRuntime).
    std::function<std::optional<QString>()> locateNDIRuntime;
    // The SDI output manager whose health the patch bay's SDI card shows;
    // none (or null): the card shows the manager's starting values.
    std::function<output::DeckLinkSDIManager*()> sdi;
    // Warps the stage canvas's pictures of layers with a warp mesh; none: they show unwarped.
    std::shared_ptr<output::MeshWarpRenderer> warpRenderer;
};

}  // namespace tv::ui
