/*
 * Builds a fixed-width column, centred vertically by two stretches: a status badge, the TRANSITION
 * caption, a row with CUT and the duration presets, a two-column grid of styles, and the GO
 * button. The buttons keep no state. Each click asks monitor_rules for a write, and apply stores
 * it in settings. refresh runs at construction and on every changed signal of the view model. It
 * restyles the buttons from the theme, marks which ones match the stored type and duration, and
 * updates the badge and GO. presets_ and styles_ are filled in the same order as the rule tables,
 * so refresh indexes them side by side.
 */
#include "ui/monitors/TransitionCenterColumnView.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "model/RgbaColor.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/VisualMappingHighlight.h"
#include "ui/monitors/MonitorRules.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/MonitorsViewModel.h"
#include "ui/monitors/PanelButton.h"
#include "ui/monitors/TakeButton.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tv::ui {

namespace column_rules = monitor_rules;

// "READY" in green, or the running transition in orange, on dark grey.
class TransitionCenterColumnView::StatusBadge final : public QWidget {
public:
    explicit StatusBadge(QWidget* parent) : QWidget(parent)
    {
        // 10 px either side of the longer text, at least 120.
        const QFontMetrics metrics(monitor_style::font(8, QFont::Bold));
        setFixedWidth(std::max(120, metrics.horizontalAdvance(column_rules::statusText(true)) + 20));
        setFixedHeight(18);
    }
    void setTransitioning(bool transitioning)
    {
        // A repeated value causes no repaint.
        if (transitioning == transitioning_)
            return;
        transitioning_ = transitioning;
        update();
    }
    [[nodiscard]] bool isTransitioning() const { return transitioning_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor orange(255, 149, 0);
        // An orange border and text mark a running transition; otherwise the badge uses a muted
        // green.
        const QColor border = transitioning_ ? withAlpha(orange, 0.8) : withAlpha(system_color::green(), 0.3);
        monitor_style::roundedPanel(painter, rect(), 4, toQColor(model::RgbaColor::grey(0.15)), border);
        painter.setFont(monitor_style::font(8, QFont::Bold));
        painter.setPen(transitioning_ ? orange : withAlpha(system_color::green(), 0.7));
        painter.drawText(rect(), Qt::AlignCenter, column_rules::statusText(transitioning_));
    }

private:
    bool transitioning_ = false;
};

namespace {

// Only the fields present in the write are stored, type before duration, so a write can change
// just one of them.
void apply(app::SettingsManager& settings, const column_rules::TransitionWrite& write)
{
    if (write.type)
        settings.setTransitionType(*write.type);
    if (write.duration)
        settings.setTransitionDuration(*write.duration);
}

}  // namespace

TransitionCenterColumnView::TransitionCenterColumnView(MonitorsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    setFixedWidth(kWidth);
    // Both services are dereferenced without a check. The click lambdas below capture them by
    // reference, so they must outlive this column.
    app::SettingsManager& settings = *viewModel_.services().settings;
    playout::PlaylistManager& hub = *viewModel_.services().hub;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);
    badge_ = new StatusBadge(this);
    column->addWidget(badge_, 0, Qt::AlignHCenter);

    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    caption_ = new QLabel(QStringLiteral("TRANSITION"), this);
    caption_->setFont(monitor_style::font(9, QFont::Bold));
    caption_->setAlignment(Qt::AlignCenter);
    section->addWidget(caption_);

    durationRow_ = new QWidget(this);
    durationRow_->setFixedHeight(24);
    auto* durations = new QHBoxLayout(durationRow_);
    durations->setContentsMargins(0, 0, 0, 0);
    durations->setSpacing(2);
    cut_ = new PanelButton(QStringLiteral("CUT"), QStringLiteral("Set transition to CUT (instant switch)"), durationRow_);
    // CUT needs no current values; its write comes from the rules alone.
    connect(cut_, &QAbstractButton::clicked, this, [&settings] { apply(settings, column_rules::pressCut()); });
    durations->addWidget(cut_, 1);
    for (const double preset : column_rules::kTransitionDurationPresets) {
        auto* button = new PanelButton(column_rules::presetLabel(preset), column_rules::presetTooltip(preset), durationRow_);
        connect(button, &QAbstractButton::clicked, this,
                [&settings, preset] { apply(settings, column_rules::pressPreset(settings.transitionType(), preset)); });
        durations->addWidget(button, 1);
        presets_.push_back(button);
    }
    section->addWidget(durationRow_);

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    int index = 0;
    for (const column_rules::TransitionStyle& style : column_rules::kTransitionStyles) {
        auto* button = new PanelButton(QString::fromLatin1(style.caption), column_rules::styleTooltip(style.caption), this);
        button->setFixedHeight(22);
        const QString value = QString::fromLatin1(style.value);
        connect(button, &QAbstractButton::clicked, this,
                [&settings, value] { apply(settings, column_rules::pressStyle(value, settings.transitionDuration())); });
        // Styles fill the grid row by row: index 0 goes to (0,0), 1 to (0,1) and 2 to (1,0).
        grid->addWidget(button, index / 2, index % 2);
        styles_.push_back(button);
        ++index;
    }
    section->addLayout(grid);
    column->addLayout(section);

    // GO asks the hub's playback engine to take; whether a take is allowed is decided in refresh
    // through canTake.
    take_ = new TakeButton([&hub] { hub.playbackEngine().take(); }, QString::fromLatin1(kTakeHelp), this);
    column->addWidget(take_, 0, Qt::AlignHCenter);
    if (viewModel_.services().interfaceState)
        new VisualMappingHighlight(*take_, *viewModel_.services().interfaceState, model::MIDIActionType::take);
    column->addStretch(1);

    connect(&viewModel_, &MonitorsViewModel::changed, this, &TransitionCenterColumnView::refresh);
    refresh();
}

void TransitionCenterColumnView::refresh()
{
    const PanelServices& services = viewModel_.services();
    app::SettingsManager& settings = *services.settings;
    const model::AppTheme theme = settings.appTheme();
    const double brightness = model::AppThemeBrightness::currentBrightness();
    PanelButton::Look look;
    look.text = toQColor(model::secondaryTextColor(theme, brightness));
    look.fill = toQColor(model::panelColor(theme, brightness));
    look.border = viewModel_.panelBorderColor();
    look.fontSize = 9;
    const QString type = settings.transitionType();
    const double duration = settings.transitionDuration();

    PanelButton::Look durationLook = look;
    // The duration buttons share the base look with a 2 px corner radius; the style buttons below
    // keep the default radius.
    durationLook.radius = 2;
    cut_->setLook(durationLook);
    cut_->setSelected(column_rules::isCut(type, duration));
    for (size_t i = 0; i < presets_.size(); ++i) {
        presets_[i]->setLook(durationLook);
        // presets_[i] was built from kTransitionDurationPresets[i], so the same index tests the
        // same preset.
        presets_[i]->setSelected(column_rules::isPresetSelected(type, duration, column_rules::kTransitionDurationPresets[i]));
    }
    PanelButton::Look styleLook = look;
    styleLook.fontSize = 8.5;
    for (size_t i = 0; i < styles_.size(); ++i) {
        styles_[i]->setLook(styleLook);
        // styles_[i] was built from kTransitionStyles[i], so a style is selected when the stored
        // type matches that entry's value.
        styles_[i]->setSelected(column_rules::isStyleSelected(type, QString::fromLatin1(column_rules::kTransitionStyles[i].value)));
    }
    QPalette captionPalette = caption_->palette();
    // The caption takes the secondary text colour through its palette, so it follows theme changes
    // like the buttons do.
    captionPalette.setColor(QPalette::WindowText, look.text);
    caption_->setPalette(captionPalette);
    badge_->setTransitioning(services.hub->playbackEngine().isTransitioning());
    // GO's enabled state, and with it its glow, follows canTake on every refresh.
    take_->setTakeEnabled(viewModel_.canTake());
}

}  // namespace tv::ui
