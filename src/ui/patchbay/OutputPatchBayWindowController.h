#pragma once
// OutputPatchBayWindowController: the one patch-bay window of the process,
// made by the composition root. show() builds the window (1400 x 860, at
// least 1040 x 640, centred on the primary screen) with a new view model,
// or raises the open one; closing the window lets go of the window and its
// view model (deleted later, or with the controller if that goes first), so
// the next show() builds both anew. The title carries the canvas size: the
// routing manager's retitle reaches updateTitle through the interface
// state. Main thread only.

#include "ui/PanelServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>

class QWidget;

namespace tv::output {
class ScreenProvider;
}
namespace tv::platform {
class DisplayModeSwitcher;
class StepScheduler;
}  // namespace tv::platform

namespace tv::ui {

class OutputPatchBayView;
class OutputPatchBayViewModel;
class OutputPatcher;

class OutputPatchBayWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kWindowSize{1400, 860};
    static constexpr QSize kMinimumWindowSize{1040, 640};
    // Where the window opens on a screen whose free area is `area`:
    // centred, and on a screen smaller than the window no larger than the
    // screen (down to its minimum) and from its top-left corner on, so that
    // the output strip along the bottom is on the screen.
    [[nodiscard]] static QRect initialGeometry(const QRect& area);

    // Seams for tests; null: the window system's screens, QTimers and the
    // services' display-mode switcher.
    struct Options {
        const output::ScreenProvider* screens = nullptr;
        platform::StepScheduler* scheduler = nullptr;
        platform::DisplayModeSwitcher* modes = nullptr;
        std::function<bool()> sdiAvailable;  // none: the shared SDI manager's answer
    };

    explicit OutputPatchBayWindowController(PanelServices services, QObject* parent = nullptr);
    OutputPatchBayWindowController(PanelServices services, Options options, QObject* parent = nullptr);
    ~OutputPatchBayWindowController() override;

    void show();
    // "Tessaro Vanta — Output Patch Bay [<width> x <height>]"; nothing while
    // no window is open.
    void updateTitle(qint64 width, qint64 height);
    // The retitles the interface state receives from the routing manager
    // reach this controller from now on (until it goes).
    void followTitleUpdates(app::UIStateController& interfaceState);

    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] OutputPatchBayView* view() const;
    [[nodiscard]] OutputPatchBayViewModel* viewModel() const;

    [[nodiscard]] static QString windowTitle(qint64 width, qint64 height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWillClose();

    PanelServices services_;
    Options options_;
    QPointer<QWidget> window_;
    QPointer<OutputPatchBayViewModel> viewModel_;
    QPointer<OutputPatcher> patcher_;
    QPointer<OutputPatchBayView> view_;
    QPointer<app::UIStateController> followed_;
    // Closed windows and their view models, deleted later; whichever is
    // still there when the controller goes is deleted with it.
    QList<QPointer<QObject>> closing_;
};

}  // namespace tv::ui
