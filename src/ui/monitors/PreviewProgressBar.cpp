/*
 * Draws the preview scrub bar and its timecode label, and leaves all the geometry to
 * preview_rules. The bar rebuilds its BarGeometry from the held cue and its own width on every
 * seek, dot lookup and paint. The only things it caches are the waveform path and the last painted
 * dot. Preview-time signals from the hub's tracker drive both widgets: the bar repaints only the
 * dot's old and new areas, while the label repaints whole. A press, or a drag with the left button
 * held, turns an x position into a seek on the playback engine.
 */
#include "ui/monitors/PreviewProgressBar.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorRules.h"
#include "ui/monitors/PreviewRules.h"

#include <QMouseEvent>
#include <QPainter>

namespace tv::ui {

namespace {

// Falls back to dark mode when no settings object is present, so the bar can still paint without
// one.
model::AppTheme barTheme(const PanelServices& services)
{
    return services.settings ? services.settings->appTheme() : model::AppTheme::darkMode;
}

}  // namespace

PreviewProgressBar::PreviewProgressBar(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setFixedHeight(static_cast<int>(preview_rules::kBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Only the dot moves with the preview time, so the tracker is wired to the partial repaint
    // rather than to update().
    connect(&services_.hub->timeTracker(), &model::PlaybackTimeTracker::previewTimeChanged, this,
            &PreviewProgressBar::followPreviewTime);
}

void PreviewProgressBar::setItem(std::optional<model::PlaylistItem> item)
{
    // The preview panel hands the selection over at every change of the show.
    if (item == item_)
        return;
    item_ = std::move(item);
    update();
}

void PreviewProgressBar::seek(double x)
{
    // Without a cue the bar spans the minimum duration, so a press maps to 0 to 0.1 s. dotRect and
    // paintEvent make the same call, which keeps the seek and the drawn dot on one scale.
    const preview_rules::BarGeometry g =
        preview_rules::barGeometry(item_ ? item_->duration : std::nullopt, item_ ? item_->inPoint : 0,
                                   item_ ? item_->outPoint : std::nullopt, width());
    services_.hub->playbackEngine().seekPreview(preview_rules::seekTime(x, width(), g.duration));
}

void PreviewProgressBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        seek(event->position().x());
}

void PreviewProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    // During a move, buttons() reports the buttons being held, so this seeks only while the left
    // button is down; plain hovering does nothing.
    if (event->buttons() & Qt::LeftButton)
        seek(event->position().x());
}

QRectF PreviewProgressBar::dotRect() const
{
    const preview_rules::BarGeometry g =
        preview_rules::barGeometry(item_ ? item_->duration : std::nullopt, item_ ? item_->inPoint : 0,
                                   item_ ? item_->outPoint : std::nullopt, width());
    const double x = preview_rules::playheadX(services_.hub->timeTracker().previewTime(), g.duration, width());
    // An 8 by 8 square centred vertically; playheadX has already shifted it left by 4, so its
    // middle sits on the time.
    return QRectF(x, height() / 2.0 - 4, 8, 8);
}

void PreviewProgressBar::followPreviewTime()
{
    const QRectF dot = dotRect();
    // Only paintEvent sets lastDot_, so this compares against what was last drawn; an unchanged
    // position schedules no repaint.
    if (dot == lastDot_)
        return;
    // The dot and its shadow, where it was and where it is.
    update(lastDot_.adjusted(-3, -3, 3, 3).toAlignedRect());
    // The 3-pixel margin covers the 2-pixel shadow ring drawn around the dot, plus its antialiased
    // edge.
    update(dot.adjusted(-3, -3, 3, 3).toAlignedRect());
}

void PreviewProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const model::AppTheme theme = barTheme(services_);
    const double brightness = model::AppThemeBrightness::currentBrightness();
    const preview_rules::BarGeometry g =
        preview_rules::barGeometry(item_ ? item_->duration : std::nullopt, item_ ? item_->inPoint : 0,
                                   item_ ? item_->outPoint : std::nullopt, w);
    if (item_ && !item_->audioEnvelopeLeft.empty()) {
        // The path is cached against the widget size and the envelope length, and any other
        // repaint reuses it; waveformBuilds_ counts the rebuilds. For example, at width 500 the
        // envelope is reduced to 300 peaks.
        if (waveformSize_ != size() || waveformLength_ != item_->audioEnvelopeLeft.size()) {
            const std::vector<float> peaks =
                preview_rules::resamplePeaks(item_->audioEnvelopeLeft, preview_rules::peakCount(w));
            waveform_ = preview_rules::waveformPolygon(peaks, w, h);
            waveformSize_ = size();
            waveformLength_ = item_->audioEnvelopeLeft.size();
            ++waveformBuilds_;
        }
        p.fillPath(waveform_, QColor::fromRgbF(0.15F, 0.75F, 0.2F, 0.6F));
    }
    // Layers go back to front: the full-width track, the translucent in-out span, the yellow in
    // marker and red out marker, then the playhead on top.
    const double mid = h / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(dividerColor(theme, brightness));
    p.drawRoundedRect(QRectF(0, mid - 1.5, w, 3), 1.5, 1.5);
    p.setBrush(withAlpha(system_color::yellow(), 0.35));
    p.drawRoundedRect(QRectF(g.spanX, mid - 2.5, g.spanWidth, 5), 1.5, 1.5);
    p.fillRect(QRectF(g.inMarkerX, mid - 5, 2, 10), system_color::yellow());
    p.fillRect(QRectF(g.outMarkerX, mid - 5, 2, 10), system_color::red());
    const QColor playhead = primaryTextColor(theme, brightness);
    const QRectF dot = dotRect();
    p.setBrush(withAlpha(playhead, 0.3));
    p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
    p.setBrush(playhead);
    p.drawEllipse(dot);
    // Recorded after drawing, so followPreviewTime knows which area to clear on the next move.
    lastDot_ = dot;
}

PreviewTimecodeView::PreviewTimecodeView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    connect(&services_.hub->timeTracker(), &model::PlaybackTimeTracker::previewTimeChanged, this,
            qOverload<>(&QWidget::update));
    // A change of selection switches between the fixed zero text and the running time, so it also
    // triggers a repaint.
    connect(services_.hub, &playout::PlaylistManager::selectedItemChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PreviewTimecodeView::text() const
{
    if (!services_.hub->selectedItem())
        return QStringLiteral("00:00:00");
    return monitor_rules::formatHMS(services_.hub->timeTracker().previewTime());
}

QSize PreviewTimecodeView::sizeHint() const
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    font.setBold(true);
    // Measured on a three-digit hour field plus 2 pixels of slack; paintEvent must set the same
    // font for this width to hold.
    return {QFontMetrics(font).horizontalAdvance(QStringLiteral("000:00:00")) + 2, 14};
}

void PreviewTimecodeView::setColor(const QColor& color)
{
    // An equal colour skips the repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

void PreviewTimecodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

}  // namespace tv::ui
