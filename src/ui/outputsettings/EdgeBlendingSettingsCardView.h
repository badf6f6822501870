#pragma once
// EdgeBlendingSettingsCardView: soft edge blending for the whole canvas on
// or off, the blend power curve and, while on, each output's overlap in
// pixels at its four edges, by slider and number box. Keeps no state: the
// switch, the power and the widths are read from the routing manager at
// each refresh and written through it at once. A width is cut to a whole
// number towards zero; one written for an output that has gone meanwhile,
// or one that is no finite number, is dropped. Main thread only.

#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/RefreshGate.h"

#include <QList>

#include <array>

class QLabel;

namespace tv::app {
class SettingsManager;
}
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

class DoubleSlider;
class InlineNumericField;
class SwitchButton;

class EdgeBlendingSettingsCardView final : public CardFrame {
    Q_OBJECT

public:
    enum class Edge { left, right, top, bottom };
    static constexpr double kMaximumOverlap = 960;

    // `settings` may be null (dark theme at brightness 0).
    EdgeBlendingSettingsCardView(output::OutputRoutingManager& routing, app::SettingsManager* settings,
                                 QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] double width(qint64 output, Edge edge) const;
    void writeWidth(qint64 output, Edge edge, double value);

    [[nodiscard]] SwitchButton* enableSwitch() const { return enable_; }
    [[nodiscard]] QWidget* settingsBlock() const { return block_; }
    [[nodiscard]] DoubleSlider* powerSlider() const { return power_; }
    [[nodiscard]] QLabel* powerReadout() const { return powerValue_; }
    [[nodiscard]] qsizetype panelCount() const { return panels_.size(); }
    [[nodiscard]] QLabel* panelTitle(qsizetype output) const;
    [[nodiscard]] DoubleSlider* slider(qsizetype output, Edge edge) const;
    [[nodiscard]] InlineNumericField* field(qsizetype output, Edge edge) const;

private:
    struct Panel {
        CardFrame* frame = nullptr;
        QLabel* title = nullptr;
        std::array<QLabel*, 4> edgeTitles{};
        std::array<QLabel*, 4> units{};
        std::array<DoubleSlider*, 4> sliders{};
        std::array<InlineNumericField*, 4> fields{};
    };

    void syncPanels(qsizetype count);
    Panel makePanel(qint64 output);

    output::OutputRoutingManager& routing_;
    app::SettingsManager* settings_;
    RefreshGate gate_;

    CardHeader* header_ = nullptr;
    SwitchButton* enable_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* block_ = nullptr;
    QLabel* powerTitle_ = nullptr;
    QLabel* powerValue_ = nullptr;
    DoubleSlider* power_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* panelsHolder_ = nullptr;
    QList<Panel> panels_;
};

}  // namespace tv::ui
