#pragma once
// OutputWindowOverlays: the calibration grid and the resolution HUD over
// every program output window, as over the program monitor (lining up a
// projector needs them there). The GUI thread paints them into a
// transparent image of the window's drawable size when what they show
// changes, at most once a second (a change within a second of the last
// paint waits for the second to pass), and hands it to the window, whose render
// queue blends it over each frame. A click on the HUD's close button in an
// output window switches the HUD off, as on the monitor. While overlays
// are on and windows are open, a once-a-second look catches new windows,
// new sizes and the HUD's changing frame rates. Main thread only.

#include "ui/PanelServices.h"
#include "ui/monitors/OutputOverlayPainting.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

namespace tv::platform {
class StepScheduler;
}

namespace tv::ui {

class OutputWindowOverlays final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMinimumInterval{1000};

    struct Options {
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers on the main thread
        std::function<std::chrono::nanoseconds()> clock;  // steady; none: steady_clock
    };

    explicit OutputWindowOverlays(const PanelServices& services, QObject* parent = nullptr);
    OutputWindowOverlays(const PanelServices& services, Options options, QObject* parent = nullptr);
    ~OutputWindowOverlays() override;

    // Paints now each window whose overlay would differ from the one it has.
    void refresh();
    // Overlay images handed to windows so far.
    [[nodiscard]] int paintCount() const { return paintCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        QPointer<output::DisplayOutputWindow> window;
        output_overlay::Content content;
        QSize pixels;
    };

    // On the next turn, but not before a second after the last paint nor
    // before `atLeast` has passed.
    void scheduleRefresh(std::chrono::nanoseconds atLeast = std::chrono::nanoseconds(0));
    [[nodiscard]] std::chrono::nanoseconds now() const;
    [[nodiscard]] std::vector<output::DisplayOutputWindow*> windows() const;

    PanelServices services_;
    Options options_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    platform::StepScheduler* scheduler_ = nullptr;
    std::vector<Shown> shown_;
    std::chrono::nanoseconds lastPaint_{};
    bool hasPainted_ = false;
    bool refreshPending_ = false;
    int paintCount_ = 0;
};

}  // namespace tv::ui
