/*
 * Draws the program meter. A header holds L, the limiter badge and R; below it is a grid of
 * kMeterSegments rows per channel, each channel drawn as a pair of half-width segments, with scale
 * marks between the two columns. A precise timer, started in showEvent and stopped in hideEvent,
 * calls updateMeters. updateMeters steps left_ and right_ toward the view model's levels through
 * monitor_rules::meterStep and repaints only when a channel or the limiter badge has changed. All
 * geometry derives from the widget's height, through gridHeight and the stable height recorded in
 * resizeEvent.
 */
#include "ui/monitors/AudioMeterBarView.h"

#include "app/SettingsManager.h"
#include "audio/AudioEngine.h"
#include "model/AppTheme.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/MonitorsViewModel.h"

#include <QPainter>
#include <QTimer>

namespace tv::ui {

namespace {

// Pixel layout: the vertical and horizontal insets pad the widget, the header row is 11 px high,
// and 4 px separate the header from the grid.
constexpr double kInsetV = 4;
constexpr double kInsetH = 2;
constexpr double kSpacing = 4;
constexpr double kHeaderHeight = 11;
// The grid is 2 x 10 + 16 + 2 x 2 = 40 px wide, centred in the 46 px widget with 3 px on each
// side.
constexpr double kPairWidth = 10;
constexpr double kScaleWidth = 16;
constexpr double kColumnGap = 2;
// Each 10 px pair splits into two segments of (10 - 0.8) / 2 = 4.6 px with a 0.8 px gap between
// them.
constexpr double kSegmentGap = 0.8;

}  // namespace

AudioMeterBarView::AudioMeterBarView(MonitorsViewModel& viewModel, double samplesPerSecond, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), samplesPerSecond_(samplesPerSecond)
{
    setFixedWidth(kWidth);
    setMinimumHeight(40);
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    // kTickMs is the polling period for both the levels and the limiter badge.
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &AudioMeterBarView::updateMeters);
    // The scale, the header and the lit segments take the theme's colours:
    // a flat meter draws them anew only when the theme changes.
    if (app::SettingsManager* settings = viewModel_.services().settings) {
        connect(settings, &app::SettingsManager::appThemeChanged, this, qOverload<>(&QWidget::update));
        connect(settings, &app::SettingsManager::themeBrightnessChanged, this, qOverload<>(&QWidget::update));
    }
}

void AudioMeterBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isMonitoring_ lets updateMeters ignore ticks, and direct calls, that arrive while the meter
    // is hidden.
    isMonitoring_ = true;
    timer_->start();
}

void AudioMeterBarView::hideEvent(QHideEvent* event)
{
    isMonitoring_ = false;
    timer_->stop();
    QWidget::hideEvent(event);
}

void AudioMeterBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid is offered the height minus 4 + 4 + 11 + 4 px; e.g. a 300 px meter offers 277 px.
    // Only offers above kMeterRememberedHeight are stored in stableGridHeight_, which gridRect
    // passes to gridHeight together with the current offer.
    const double offered = height() - 2 * kInsetV - kHeaderHeight - kSpacing;
    if (offered > monitor_rules::kMeterRememberedHeight)
        stableGridHeight_ = offered;
}

void AudioMeterBarView::updateMeters()
{
    if (!isMonitoring_)
        return;
    // meterStep moves each channel from its current state toward the new target, so the smoothing
    // happens here, one step per tick.
    const monitor_rules::Levels target = viewModel_.programAudioLevels(samplesPerSecond_);
    const monitor_rules::MeterChannel left = monitor_rules::meterStep(left_, target.left);
    const monitor_rules::MeterChannel right = monitor_rules::meterStep(right_, target.right);
    // The limiter's badge follows the engine whatever the levels do.
    const audio::AudioEngine& engine = viewModel_.services().hub->audioEngine();
    const monitor_rules::LimiterBadge badge =
        monitor_rules::limiterBadge(engine.activeLimiterGainReductionDB(), engine.isMasterLimiterEnabled());
    // paintedBadge_ is written in paintEvent, so the comparison is against what is on screen
    // rather than against the previous tick.
    const bool badgeChanged = badge.active != paintedBadge_.active || badge.tooltip != paintedBadge_.tooltip;
    if (left == left_ && right == right_ && !badgeChanged)
        return;  // silence stays silence without a repaint
    left_ = left;
    right_ = right;
    update();
}

QRectF AudioMeterBarView::gridRect() const
{
    const double top = kInsetV + kHeaderHeight + kSpacing;
    const double offered = height() - top - kInsetV;
    const double h = monitor_rules::gridHeight(offered, stableGridHeight_);
    const double w = 2 * kPairWidth + kScaleWidth + 2 * kColumnGap;
    return {(width() - w) / 2, top, w, h};
}

QRectF AudioMeterBarView::segmentRect(int row, bool rightPair) const
{
    const QRectF grid = gridRect();
    const double rowH = monitor_rules::rowHeight(grid.height());
    // Row 0 is the bottom row. Row kMeterSegments - 1 has fromTop 0 and sits at the grid's top
    // edge; each lower row moves down by one row height plus kMeterRowGap.
    const int fromTop = monitor_rules::kMeterSegments - 1 - row;
    const double y = grid.top() + fromTop * (rowH + monitor_rules::kMeterRowGap);
    // The right pair starts after the left pair, the scale column and both gaps: left + 10 + 16 +
    // 4 = left + 30.
    const double x = rightPair ? grid.left() + kPairWidth + kScaleWidth + 2 * kColumnGap : grid.left();
    return {x, y, kPairWidth, rowH};
}

void AudioMeterBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PanelServices& services = viewModel_.services();
    const model::AppTheme theme = services.settings->appTheme();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, model::AppThemeBrightness::currentBrightness()));
    const QColor primary = viewModel_.primaryTextColor();

    // Header: "L", the badge, "R".
    const QRectF header(kInsetH + 1, kInsetV, width() - 2 * kInsetH - 2, kHeaderHeight);
    painter.setFont(monitor_style::font(8, QFont::Bold));
    painter.setPen(secondary);
    painter.drawText(QRectF(header.left(), header.top(), 10, header.height()), Qt::AlignCenter, QStringLiteral("L"));
    painter.drawText(QRectF(header.right() - 10, header.top(), 10, header.height()), Qt::AlignCenter,
                     QStringLiteral("R"));
    audio::AudioEngine& audioEngine = services.hub->audioEngine();
    const monitor_rules::LimiterBadge badge =
        monitor_rules::limiterBadge(audioEngine.activeLimiterGainReductionDB(), audioEngine.isMasterLimiterEnabled());
    // The badge is recorded as drawn, so updateMeters can tell when the badge on screen no longer
    // matches the engine.
    paintedBadge_ = badge;
    const QRectF badgeRect(header.center().x() - 11, header.top(), 22, 11);
    if (badge.active)
        monitor_style::roundedPanel(painter, badgeRect, 3, withAlpha(system_color::yellow(), 0.3), QColor());
    painter.setFont(monitor_style::font(7, badge.active ? QFont::Black : QFont::Bold, badge.active));
    painter.setPen(badge.active ? system_color::yellow() : secondary);
    painter.drawText(badgeRect, Qt::AlignCenter, badge.text);
    // The tooltip is set only when it differs, because this check runs on every paint.
    if (toolTip() != badge.tooltip)
        setToolTip(badge.tooltip);

    // The grid, rows 23 at the top to 0 at the bottom.
    painter.setRenderHint(QPainter::Antialiasing);
    const double segmentWidth = (kPairWidth - kSegmentGap) / 2;
    const QColor scaleColor = withAlpha(secondary, 0.8);
    const QFont scaleFont = monitor_style::font(7, QFont::Bold, true);
    for (int row = 0; row < monitor_rules::kMeterSegments; ++row) {
        for (const bool isRight : {false, true}) {
            const monitor_rules::MeterChannel& channel = isRight ? right_ : left_;
            const monitor_rules::SegmentLook look = monitor_rules::segment(row, channel.level, channel.peak, primary);
            QColor colour = look.color;
            // The look's opacity scales the colour's own alpha; e.g. alpha 1.0 with opacity 0.3
            // gives 0.3.
            colour.setAlphaF(static_cast<float>(colour.alphaF() * look.opacity));
            const QRectF pair = segmentRect(row, isRight);
            monitor_style::roundedPanel(painter, QRectF(pair.left(), pair.top(), segmentWidth, pair.height()), 1,
                                        colour, QColor());
            monitor_style::roundedPanel(painter,
                                        QRectF(pair.left() + segmentWidth + kSegmentGap, pair.top(), segmentWidth,
                                               pair.height()),
                                        1, colour, QColor());
        }
        const QString mark = monitor_rules::scaleLabel(row);
        // Rows with an empty scale label get no mark. A mark is centred on its row in the 16 px
        // scale column just right of the left pair.
        if (!mark.isEmpty()) {
            const QRectF left = segmentRect(row, false);
            painter.setFont(scaleFont);
            painter.setPen(scaleColor);
            painter.drawText(QRectF(left.right() + kColumnGap, left.center().y() - 5, kScaleWidth, 10), Qt::AlignCenter,
                             mark);
        }
    }
}

}  // namespace tv::ui
