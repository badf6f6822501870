#pragma once
// The main window and the windows it opens, built on the composition root
// as the executable shows them: the record every view is handed, the output
// patch bay, the popped-out stage canvas and the main window with its
// panels, attached to the application. A library of its own (the views sit
// above the application's library), so that a test builds exactly what
// main() builds. Main thread only; made after the Application, gone before
// it.

#include <memory>

namespace tv::ui {
class MainWindow;
class OutputPatchBayWindowController;
class StageCompositorCanvasWindowController;
struct PanelServices;
}  // namespace tv::ui

namespace tv::app {

class Application;

class MainWindowAssembly {
public:
    explicit MainWindowAssembly(Application& application);
    // Hands the popped-out canvas back first: the application must not show
    // a window that is going.
    ~MainWindowAssembly();

    MainWindowAssembly(const MainWindowAssembly&) = delete;
    MainWindowAssembly& operator=(const MainWindowAssembly&) = delete;

    [[nodiscard]] const ui::PanelServices& services() const { return *services_; }
    [[nodiscard]] ui::MainWindow& window() const { return *window_; }
    [[nodiscard]] ui::StageCompositorCanvasWindowController& canvasWindow() const { return *canvasWindow_; }
    [[nodiscard]] ui::OutputPatchBayWindowController& patchBay() const { return *patchBay_; }

    // The detached canvas is shown no more: the last call before the
    // application finishes.
    void detachFromApplication();

private:
    Application& application_;
    std::unique_ptr<ui::PanelServices> services_;
    std::unique_ptr<ui::OutputPatchBayWindowController> patchBay_;
    std::unique_ptr<ui::StageCompositorCanvasWindowController> canvasWindow_;
    std::unique_ptr<ui::MainWindow> window_;  // the first to go
};

}  // namespace tv::app
