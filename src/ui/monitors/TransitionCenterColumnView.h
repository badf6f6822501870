#pragma once
// TransitionCenterColumnView: the strip between preview and program: the
// transition status badge, the default transition of GO (CUT or a style
// with one of three durations, kept in the settings) and the GO button,
// which takes the selected cue like the Return key. Holds no state; it
// redraws from the settings and the engine. Main thread only.

#include <QWidget>

#include <vector>

class QLabel;

namespace tv::ui {

class MonitorsViewModel;
class PanelButton;
class TakeButton;

class TransitionCenterColumnView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 160;
    static constexpr const char* kTakeHelp = "Load and play the selected cue live to the program monitor (Return key)";

    // `viewModel` must outlive the column.
    explicit TransitionCenterColumnView(MonitorsViewModel& viewModel, QWidget* parent = nullptr);

    [[nodiscard]] TakeButton* takeButton() const { return take_; }

private:
    void refresh();

    MonitorsViewModel& viewModel_;
    class StatusBadge;
    StatusBadge* badge_ = nullptr;
    QLabel* caption_ = nullptr;
    QWidget* durationRow_ = nullptr;
    PanelButton* cut_ = nullptr;
    std::vector<PanelButton*> presets_;
    std::vector<PanelButton*> styles_;
    TakeButton* take_ = nullptr;
};

}  // namespace tv::ui
