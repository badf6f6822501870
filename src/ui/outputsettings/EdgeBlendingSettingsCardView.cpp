/*
 * Builds the edge-blending card: a header with the enable switch, a description, and a block
 * holding the power slider, a divider and one panel per output. Every routing and theme signal
 * goes through gate_.request() rather than calling refresh() directly. refresh() re-reads the
 * switch, power and widths from the manager and adds or removes panels to match the output count.
 * Slider, number box and switch edits go straight to the manager through writeWidth,
 * setEdgeBlendPower or setEnableEdgeBlending. The manager's change signals then bring the widgets
 * back in line.
 */
#include "ui/outputsettings/EdgeBlendingSettingsCardView.h"

#include "app/SettingsManager.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/InlineNumericField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

namespace {

using Edge = EdgeBlendingSettingsCardView::Edge;

// Indexed by the Edge value, so kEdgeTitles[size_t(edge)] is that edge's title. makePanel builds e
// as pair * 2 + side, which puts Left and Right in the first row and Top and Bottom in the second.
constexpr std::array<const char*, 4> kEdgeTitles{"Left", "Right", "Top", "Bottom"};

// Returns a reference so one switch serves both reading and assigning an edge's overlap.
// Edge::bottom breaks out to the final return, so every path returns a field.
std::optional<qint64>& overlap(model::CanvasDisplayConfig& output, Edge edge)
{
    switch (edge) {
    case Edge::left: return output.blendOverlapLeft;
    case Edge::right: return output.blendOverlapRight;
    case Edge::top: return output.blendOverlapTop;
    case Edge::bottom: break;
    }
    return output.blendOverlapBottom;
}

// Compares first, so a refresh whose colour has not changed leaves the widget's palette as it is.
void fillWindow(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

}  // namespace

EdgeBlendingSettingsCardView::EdgeBlendingSettingsCardView(output::OutputRoutingManager& routing,
                                                           app::SettingsManager* settings, QWidget* parent)
    : CardFrame(16, 14, 12, parent), routing_(routing), settings_(settings), gate_(this, [this] { refresh(); })
{
    auto* header = new QHBoxLayout;
    header_ = new CardHeader(Symbol::squareSplit, QStringLiteral("EDGE BLENDING"), this);
    header->addWidget(header_);
    header->addStretch(1);
    enable_ = new SwitchButton(QString(), this);
    enable_->setTint(system_color::purple());
    enable_->setAccessibleName(QStringLiteral("Edge Blending"));
    enable_->setToolTip(QStringLiteral("Edge Blending"));
    // setChecked in refresh does not emit clicked, so only a user's click writes to the manager.
    // The switch is then brought in line by the refresh that enableEdgeBlendingChanged requests.
    connect(enable_, &QAbstractButton::clicked, this, [this](bool on) { routing_.setEnableEdgeBlending(on); });
    header->addWidget(enable_);
    stack()->addLayout(header);

    description_ = new QLabel(QStringLiteral("Soft edge blending overlays gradient masks on output slices to "
                                             "seamlessly stitch overlapping projectors."),
                              this);
    description_->setFont(patchBayFont(11));
    description_->setWordWrap(true);
    stack()->addWidget(description_);

    block_ = new QWidget(this);
    auto* column = new QVBoxLayout(block_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* powerRow = new QHBoxLayout;
    powerTitle_ = new QLabel(QStringLiteral("Blend Power Curve (Gamma)"), block_);
    powerTitle_->setFont(patchBayFont(12, QFont::DemiBold));
    powerValue_ = new QLabel(block_);
    powerValue_->setFont(patchBayFont(11, QFont::Normal, true));
    powerRow->addWidget(powerTitle_);
    powerRow->addStretch(1);
    powerRow->addWidget(powerValue_);
    column->addLayout(powerRow);
    power_ = new DoubleSlider(0.1, 3.0, 0.05, block_);
    connect(power_, &DoubleSlider::valueEdited, this, [this](double v) {
        // A NaN or infinite value from the slider never reaches the manager.
        if (std::isfinite(v))
            routing_.setEdgeBlendPower(v);
    });
    column->addWidget(power_);
    divider_ = new QWidget(block_);
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);
    panelsHolder_ = new QWidget(block_);
    auto* panels = new QVBoxLayout(panelsHolder_);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(16);
    column->addWidget(panelsHolder_);
    stack()->addWidget(block_);
    setRefreshGate(&gate_);

    const auto later = [this] { gate_.request(); };
    connect(&routing_, &output::OutputRoutingManager::changed, this, later);
    connect(&routing_, &output::OutputRoutingManager::canvasDisplaysChanged, this, later);
    connect(&routing_, &output::OutputRoutingManager::enableEdgeBlendingChanged, this, later);
    connect(&routing_, &output::OutputRoutingManager::edgeBlendPowerChanged, this, later);
    if (settings_) {
        connect(settings_, &app::SettingsManager::appThemeChanged, this, later);
        connect(settings_, &app::SettingsManager::themeBrightnessChanged, this, later);
    }
    // The first refresh fills the values and builds the panels before the card is shown.
    refresh();
}

double EdgeBlendingSettingsCardView::width(qint64 output, Edge edge) const
{
    // Catches both negative and stale indices, for example a panel's lambda outliving its output.
    // Such an index reads as 0, and so does an overlap that was never set.
    if (output < 0 || output >= routing_.canvasDisplays().size())
        return 0;
    // A copy, because overlap() takes a non-const reference and canvasDisplays() is only read
    // here.
    model::CanvasDisplayConfig copy = routing_.canvasDisplays()[output];
    return double(overlap(copy, edge).value_or(0));
}

void EdgeBlendingSettingsCardView::writeWidth(qint64 output, Edge edge, double value)
{
    // Out-of-range outputs and non-finite values are dropped before anything is copied.
    if (output < 0 || output >= routing_.canvasDisplays().size() || !std::isfinite(value))
        return;
    QList<model::CanvasDisplayConfig> outputs = routing_.canvasDisplays();
    // std::trunc cuts towards zero: 12.9 is stored as 12 and -0.7 as 0. The whole list is then
    // handed back through setCanvasDisplays, so the manager sees a single change.
    overlap(outputs[output], edge) = qint64(std::trunc(value));
    routing_.setCanvasDisplays(std::move(outputs));
}

// The output index is captured by value in every lambda, so a panel is bound to its index for
// life. This is why syncPanels keeps panels by position instead of rebuilding them. The number box
// reads through width() and writes through writeWidth(), just as the slider writes, and both are
// limited to 0–kMaximumOverlap (960).
EdgeBlendingSettingsCardView::Panel EdgeBlendingSettingsCardView::makePanel(qint64 output)
{
    Panel panel;
    panel.frame = new CardFrame(10, 10, 8, panelsHolder_);
    panel.title = new QLabel(panel.frame);
    panel.title->setFont(patchBayFont(11, QFont::Bold, true));
    setLabelColor(panel.title, system_color::purple());
    panel.frame->stack()->addWidget(panel.title);
    for (int pair = 0; pair < 2; ++pair) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        for (int side = 0; side < 2; ++side) {
            // Example: pair 1, side 0 gives e = 2, Edge::top; pair 0, side 1 gives e = 1,
            // Edge::right.
            const auto e = size_t(pair * 2 + side);
            const Edge edge = Edge(e);
            auto* sideColumn = new QVBoxLayout;
            sideColumn->setSpacing(4);
            auto* top = new QHBoxLayout;
            auto* title = new QLabel(QString::fromLatin1(kEdgeTitles[e]), panel.frame);
            title->setFont(patchBayFont(11, QFont::Medium));
            auto* field = new InlineNumericField([this, output, edge] { return width(output, edge); },
                                                 [this, output, edge](double v) { writeWidth(output, edge, v); },
                                                 {0, kMaximumOverlap}, 0, 44, panel.frame);
            auto* unit = new QLabel(QStringLiteral("px"), panel.frame);
            unit->setFont(patchBayFont(11, QFont::Normal, true));
            top->addWidget(title);
            top->addStretch(1);
            top->addWidget(field);
            top->addWidget(unit);
            sideColumn->addLayout(top);
            auto* slider = new DoubleSlider(0, kMaximumOverlap, 1, panel.frame);
            // Outputs are numbered from 1 here, so output 0's left slider is named "1 Left".
            slider->setAccessibleName(QStringLiteral("%1 %2").arg(output + 1).arg(title->text()));
            connect(slider, &DoubleSlider::valueEdited, this,
                    [this, output, edge](double v) { writeWidth(output, edge, v); });
            sideColumn->addWidget(slider);
            row->addLayout(sideColumn, 1);
            panel.edgeTitles[e] = title;
            panel.units[e] = unit;
            panel.sliders[e] = slider;
            panel.fields[e] = field;
        }
        panel.frame->stack()->addLayout(row);
    }
    return panel;
}

void EdgeBlendingSettingsCardView::syncPanels(qsizetype count)
{
    // Panels are kept per index: a new list of the same length only
    // refreshes their values.
    while (panels_.size() > count) {
        // The frame is the parent of the title, edge titles, units, sliders and fields, so
        // deleting it removes them all. Trimming from the end keeps the remaining indices equal to
        // their outputs.
        delete panels_.takeLast().frame;
    }
    while (panels_.size() < count) {
        // A new panel takes the next index, panels_.size(), so after this loop panel i serves
        // output i.
        Panel panel = makePanel(panels_.size());
        panelsHolder_->layout()->addWidget(panel.frame);
        panels_.append(panel);
    }
}

QLabel* EdgeBlendingSettingsCardView::panelTitle(qsizetype output) const
{
    // Past the last panel (including when blending is off and there are no panels) this returns
    // null rather than a widget.
    return output < panels_.size() ? panels_[output].title : nullptr;
}

DoubleSlider* EdgeBlendingSettingsCardView::slider(qsizetype output, Edge edge) const
{
    return output < panels_.size() ? panels_[output].sliders[size_t(edge)] : nullptr;
}

InlineNumericField* EdgeBlendingSettingsCardView::field(qsizetype output, Edge edge) const
{
    return output < panels_.size() ? panels_[output].fields[size_t(edge)] : nullptr;
}

void EdgeBlendingSettingsCardView::refresh()
{
    // With no settings manager, the dark theme at brightness 0 is used.
    const PatchBayColors colors = settings_ ? patchBayColors(settings_->appTheme(), settings_->themeBrightness())
                                            : patchBayColors(model::AppTheme::darkMode, 0);
    // Halves the border's own alpha, for example 0.8 becomes 0.4, to give the panel frames a
    // fainter outline.
    const QColor halfBorder = withAlpha(colors.border, colors.border.alphaF() * 0.5);
    setColors(colors.panel, colors.border);
    header_->setColors(system_color::purple(), colors.primaryText);
    setLabelColor(description_, colors.secondaryText);
    setLabelColor(powerTitle_, colors.primaryText);
    setLabelColor(powerValue_, colors.secondaryText);
    fillWindow(divider_, colors.border);

    const bool on = routing_.enableEdgeBlending();
    // Set only on a mismatch. setChecked emits toggled, not clicked, so this never writes back to
    // the manager.
    if (enable_->isChecked() != on)
        enable_->setChecked(on);
    block_->setVisible(on);
    if (!on) {
        // Absent, not hidden with stale rows: the panels go with the block.
        syncPanels(0);
        return;
    }
    const double power = routing_.edgeBlendPower();
    powerValue_->setText(QString::asprintf("%.2f", power));
    // A value is not pushed into a slider while it is being dragged, so the handle is not pulled
    // away from the user's hand. The same rule holds for the edge sliders below.
    if (!power_->isDragging())
        power_->setDoubleValue(power);
    const QList<model::CanvasDisplayConfig>& outputs = routing_.canvasDisplays();
    // After this call panels_ has exactly outputs.size() entries, so panels_[i] is valid in the
    // loop.
    syncPanels(outputs.size());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        Panel& panel = panels_[i];
        panel.frame->setColors(halfBorder);
        panel.title->setText(outputs[i].roleLabel.toUpper());
        // The edge titles and units take the panel's text colour: one
        // palette per panel, not eight, on a theme change.
        setBoxLabelColor(panel.frame, colors.secondaryText);
        for (size_t e = 0; e < 4; ++e) {
            if (!panel.sliders[e]->isDragging())
                panel.sliders[e]->setDoubleValue(width(i, Edge(e)));
            // The number box re-reads its value through the width() getter it was given.
            panel.fields[e]->refresh();
        }
    }
}

}  // namespace tv::ui
