#pragma once
// The main window and the windows it opens, built on the composition root
// as the executable shows them: the record every view is handed, the output
// patch bay, the popped-out stage canvas and the main window with its
// panels, attached to the application. A library of its own (the views sit
// above the application's library), so that a test builds exactly what
// main() builds. Main thread only; made after the Application, gone before
// it.

#include <memory>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::ui {
class CompositorViewState;
class MainWindow;
class OutputPatchBayWindowController;
class StageCompositorCanvasWindowController;
struct PanelServices;
}  // namespace tv::ui

namespace tv::app {
class Application;
class SingleInstance;
struct LaunchDocuments;
}  // namespace tv::app

namespace tv::program {

class MainWindowAssembly {
public:
    explicit MainWindowAssembly(app::Application& application);
    // Hands the popped-out canvas back first: the application must not show
    // a window that is going.
    ~MainWindowAssembly();

    MainWindowAssembly(const MainWindowAssembly&) = delete;
    MainWindowAssembly& operator=(const MainWindowAssembly&) = delete;

    [[nodiscard]] const ui::PanelServices& services() const { return *services_; }
    [[nodiscard]] ui::MainWindow& window() const { return *window_; }
    [[nodiscard]] ui::StageCompositorCanvasWindowController& canvasWindow() const { return *canvasWindow_; }
    [[nodiscard]] ui::OutputPatchBayWindowController& patchBay() const { return *patchBay_; }

    // A start's own documents (its arguments), opened once the
    // session-restore question is closed; the other arguments are named in
    // a warning.
    void openLaunchDocuments(const app::LaunchDocuments& launch);
    // What later starts hand over through `instance` (which outlives this)
    // brings the window forward and is opened the same way; a hand-over
    // that cannot be read is logged.
    void receiveHandOvers(app::SingleInstance& instance);

    // The detached canvas is shown no more: the last call before the
    // application finishes.
    void detachFromApplication();

private:
    // The state the compositor's views of `editor` share; null for an
    // editor other than the application's.
    [[nodiscard]] ui::CompositorViewState* compositorViewState(compositor::StageCompositorViewModel& editor);

    app::Application& application_;
    std::unique_ptr<ui::PanelServices> services_;
    std::unique_ptr<ui::CompositorViewState> compositorView_;  // outlives every view
    std::unique_ptr<ui::OutputPatchBayWindowController> patchBay_;
    std::unique_ptr<ui::StageCompositorCanvasWindowController> canvasWindow_;
    std::unique_ptr<ui::MainWindow> window_;  // the first to go
};

}  // namespace tv::program
