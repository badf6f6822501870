/*
 * Draws the frame-rate badge as a rounded panel with a coloured dot, then up to three texts from
 * left to right. refresh runs on UI-state, project-output and theme changes. It sets visibility,
 * reloads the texts and asks for a new size only when they differ. sizeHint and paintEvent walk
 * the same texts with the same fonts and gaps, so the measured width matches what is drawn.
 */
#include "ui/monitors/OutputFPSBadge.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "model/AppTheme.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/ControlsRules.h"
#include "ui/monitors/MonitorStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace tv::ui {

namespace {

// Pixel sizes shared by sizeHint and paintEvent: dot diameter, gap after the dot, gap between
// texts, horizontal and vertical padding.
constexpr int kDot = 6;
constexpr int kDotGap = 6;
constexpr int kTextGap = 4;
constexpr int kPadH = 7;
constexpr int kPadV = 3;

// The fonts of the three texts, or of "-- FPS" alone.
QFont badgeFont(std::size_t index, bool hasData)
{
    // Callers pass hasData as more than one text, so a lone text gets this font whatever its
    // index.
    if (!hasData)
        return monitor_style::font(10, QFont::DemiBold, true);
    switch (index) {
    case 0: return monitor_style::font(10, QFont::Bold, true);
    case 1: return monitor_style::font(9, QFont::Medium, true);
    default: return monitor_style::font(10, QFont::DemiBold, true);
    }
}

}  // namespace

OutputFPSBadge::OutputFPSBadge(const PanelServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setToolTip(QString::fromLatin1(controls_rules::kFpsTooltip));
    setAccessibleName(QStringLiteral("Output FPS"));
    connect(services_.interfaceState, &app::UIStateController::changed, this, &OutputFPSBadge::refresh);
    connect(services_.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, &OutputFPSBadge::refresh);
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &OutputFPSBadge::refresh);
    refresh();
}

QColor OutputFPSBadge::dotColor() const
{
    const app::UIStateController& state = *services_.interfaceState;
    switch (controls_rules::fpsDot(state.mainOutputFPS(), state.renderEngineFPS(), state.displayRefreshRateHz())) {
    case controls_rules::FpsDot::green: return system_color::green();
    case controls_rules::FpsDot::yellow: return system_color::yellow();
    case controls_rules::FpsDot::red: return system_color::red();
    case controls_rules::FpsDot::noData: break;
    }
    // noData leaves the switch and takes the theme's secondary text colour.
    return toQColor(
        model::secondaryTextColor(services_.settings->appTheme(), model::AppThemeBrightness::currentBrightness()));
}

void OutputFPSBadge::refresh()
{
    const app::UIStateController& state = *services_.interfaceState;
    setVisible(services_.hub->isProjectOutputActive() && state.showFPS());
    std::vector<QString> texts =
        controls_rules::fpsTexts(state.mainOutputFPS(), state.renderEngineFPS(), state.displayRefreshRateHz());
    // Geometry is recomputed only when the texts change; update still repaints on every refresh,
    // since the dot colour may change alone.
    if (texts != texts_) {
        texts_ = std::move(texts);
        updateGeometry();
    }
    update();
}

QSize OutputFPSBadge::sizeHint() const
{
    const bool hasData = texts_.size() > 1;
    int width = 2 * kPadH + kDot + kDotGap;
    int height = kDot;
    bool first = true;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (texts_[i].isEmpty())
            continue;
        const QFontMetrics metrics(badgeFont(i, hasData));
        // Empty texts are skipped and add no gap, and every text but the first adds one gap; texts
        // 40 and 30 px wide give 14+6+6+40+4+30 = 100 px.
        width += metrics.horizontalAdvance(texts_[i]) + (first ? 0 : kTextGap);
        height = std::max(height, metrics.height());
        first = false;
    }
    // The height is the tallest text's line height, at least the 6 px dot, plus 3 px above and
    // below.
    return {width, height + 2 * kPadV};
}

void OutputFPSBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = model::AppThemeBrightness::currentBrightness();
    monitor_style::roundedPanel(painter, rect(), 4, toQColor(model::panelColor(theme, brightness)),
                                withAlpha(system_color::grey(), 0.4));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(kPadH, (height() - kDot) / 2.0, kDot, kDot));
    const bool hasData = texts_.size() > 1;
    // The first text is primary (secondary without data), the second secondary, and the third
    // cyan; the min below gives any later text cyan too.
    const QColor colours[] = {hasData ? primaryTextColor(theme, brightness) : toQColor(model::secondaryTextColor(theme, brightness)),
                              toQColor(model::secondaryTextColor(theme, brightness)), system_color::cyan()};
    int x = kPadH + kDot + kDotGap;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (texts_[i].isEmpty())
            continue;
        const QFont font = badgeFont(i, hasData);
        painter.setFont(font);
        painter.setPen(colours[std::min<std::size_t>(i, 2)]);
        const int w = QFontMetrics(font).horizontalAdvance(texts_[i]);
        painter.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, texts_[i]);
        x += w + kTextGap;
    }
}

}  // namespace tv::ui
