#pragma once
// ScreenFitAndKeystoneCardView: the selected output's screen fit (fit,
// fill, stretch or a custom X/Y zoom) with the program-wide switches of
// the resolution overlay and the calibration grid, above the four-corner
// keystone switch, the selected output's corners by number and "Reset" for
// every output's corners. Keeps no state: every control reads the routing
// manager and the interface state at each refresh and writes through them
// at once. An index past the
// end of the outputs (one removed while shown) reads stretch and scale 1
// and writes nothing to the fit; the corners then address the manager's
// global corners. Main thread only.

#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/RefreshGate.h"

#include "model/VideoWallGravity.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace tv::app {
class SettingsManager;
class UIStateController;
}  // namespace tv::app
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

class DoubleSlider;
class InlineNumericField;
class SwitchButton;

class ScreenFitAndKeystoneCardView final : public CardFrame {
    Q_OBJECT

public:
    static constexpr double kScaleMinimum = 0.25;
    static constexpr double kScaleMaximum = 4.0;
    static constexpr double kCornerMinimum = -0.5;
    static constexpr double kCornerMaximum = 1.5;

    // `settings` and `interfaceState` may be null (dark theme; no overlay switch).
    ScreenFitAndKeystoneCardView(output::OutputRoutingManager& routing, app::SettingsManager* settings,
                                 app::UIStateController* interfaceState, std::optional<qint64> selectedSliceIndex,
                                 QWidget* parent = nullptr);

    void setSelectedSliceIndex(std::optional<qint64> index);
    [[nodiscard]] std::optional<qint64> selectedSliceIndex() const { return index_; }
    // Reads every control's value now.
    void refresh();

    // The mode binding: stretch when the index is past the end or the text names no mode.
    [[nodiscard]] model::VideoWallGravity mode() const;
    void writeMode(model::VideoWallGravity mode);
    [[nodiscard]] double scale(bool vertical) const;
    void writeScale(bool vertical, double value);

    // For tests and probes.
    [[nodiscard]] CardButton* modeButton(model::VideoWallGravity mode) const;
    [[nodiscard]] QWidget* customPanel() const { return customPanel_; }
    [[nodiscard]] DoubleSlider* scaleSlider(bool vertical) const { return scaleSliders_[vertical ? 1 : 0]; }
    [[nodiscard]] InlineNumericField* scaleField(bool vertical) const { return scaleFields_[vertical ? 1 : 0]; }
    [[nodiscard]] SwitchButton* resolutionSwitch() const { return hud_; }
    [[nodiscard]] SwitchButton* calibrationGridSwitch() const { return grid_; }
    [[nodiscard]] SwitchButton* keystoneSwitch() const { return keystone_; }
    [[nodiscard]] CardButton* resetButton() const { return reset_; }
    [[nodiscard]] QWidget* cornerPanel() const { return cornerPanel_; }
    // Corner in WarpCorner order; axis 0 x, 1 y.
    [[nodiscard]] DoubleSlider* cornerSlider(int corner, int axis) const { return cornerSliders_[corner][axis]; }
    [[nodiscard]] InlineNumericField* cornerField(int corner, int axis) const { return cornerFields_[corner][axis]; }
    [[nodiscard]] QLabel* fitPlaceholder() const { return fitPlaceholder_; }
    [[nodiscard]] QLabel* keystonePlaceholder() const { return keystonePlaceholder_; }
    [[nodiscard]] QWidget* divider() const { return divider_; }

private:
    QWidget* buildFitSection();
    QWidget* buildKeystoneSection();
    [[nodiscard]] bool indexInRange() const;
    [[nodiscard]] QPointF corner(int corner) const;
    void writeCorner(int corner, int axis, double value);
    void connectModels();

    output::OutputRoutingManager& routing_;
    app::SettingsManager* settings_;
    app::UIStateController* interfaceState_;
    std::optional<qint64> index_;
    RefreshGate gate_;

    CardHeader* fitHeader_ = nullptr;
    SwitchButton* hud_ = nullptr;
    SwitchButton* grid_ = nullptr;
    QLabel* fitPlaceholder_ = nullptr;
    CardFrame* modeBar_ = nullptr;
    std::array<CardButton*, 4> modeButtons_{};
    QList<QWidget*> modeSeparators_;
    CardFrame* customPanel_ = nullptr;
    std::array<DoubleSlider*, 2> scaleSliders_{};
    std::array<InlineNumericField*, 2> scaleFields_{};
    QWidget* divider_ = nullptr;
    CardHeader* keystoneHeader_ = nullptr;
    CardButton* reset_ = nullptr;
    SwitchButton* keystone_ = nullptr;
    QLabel* keystonePlaceholder_ = nullptr;
    CardFrame* cornerPanel_ = nullptr;
    std::array<CardFrame*, 4> cornerBlocks_{};
    std::array<QLabel*, 4> cornerTitles_{};
    std::array<std::array<DoubleSlider*, 2>, 4> cornerSliders_{};
    std::array<std::array<InlineNumericField*, 2>, 4> cornerFields_{};
};

}  // namespace tv::ui
