#pragma once
// StageCompositorCanvasWindowController: the stage canvas popped out of the
// main window into a window of its own (for a second screen, or full
// screen). One window, made on first use and kept (hidden on re-dock, shown
// again at the next detach); closing it re-docks the canvas on the next
// turn. A strip along the top (title chip, canvas size, timecode, Fullscreen,
// Re-dock) shows while the pointer is over the window. Until the
// compositor's canvas view is part of the views, the window shows the live
// master canvas. Main thread only.

#include "compositor/DetachedCanvasPresenter.h"
#include "ui/PanelServices.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace tv::ui {

class StageCompositorCanvasWindowController final : public QObject, public compositor::DetachedCanvasPresenter {
    Q_OBJECT

public:
    static constexpr const char* kWindowTitle = "Stage Canvas \u2014 Tessaro Vanta";
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 600;

    explicit StageCompositorCanvasWindowController(const PanelServices& services, QObject* parent = nullptr);
    ~StageCompositorCanvasWindowController() override;

    void show(compositor::StageCompositorViewModel& model) override;
    void hide() override;
    // Full screen or back; nothing while the window is not shown.
    void toggleFullScreen() override;

    // The window; null before the first detach.
    [[nodiscard]] QWidget* window() const;

private:
    class CanvasWindow;

    void redock();

    PanelServices services_;
    std::unique_ptr<CanvasWindow> window_;  // top level, kept once made
    QPointer<compositor::StageCompositorViewModel> model_;
};

}  // namespace tv::ui
