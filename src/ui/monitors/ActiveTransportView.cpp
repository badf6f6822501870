/*
 * Builds the on-air strip in one row: a thumbnail, the title and cue number, elapsed time, a seek
 * slider, remaining time and STOP. Several sources call refresh(): engine buffer and program-item
 * changes, the hub's change signal and theme changes. refresh() re-reads the active program item
 * and the colours, then calls refreshTime(); program-time ticks call only refreshTime(). The
 * slider counts thousandths of a second, and settingSlider_ marks the view's own slider updates so
 * that only the operator's moves reach seekProgram. STOP calls the state machine's endAll().
 */
#include "ui/monitors/ActiveTransportView.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "model/PlaybackTimeTracker.h"
#include "model/PlaylistItem.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/ControlsRules.h"
#include "ui/monitors/MonitorRules.h"
#include "ui/monitors/MonitorStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

namespace {

// Theme colours are gathered once per refresh or paint, so every part of the strip uses the same
// theme and brightness.
struct TransportColours {
    QColor secondary;
    QColor primary;
    QColor panel;
    QColor border;
};

TransportColours transportColours(const PanelServices& services)
{
    const model::AppTheme theme = services.settings->appTheme();
    const double brightness = model::AppThemeBrightness::currentBrightness();
    return {toQColor(model::secondaryTextColor(theme, brightness)), primaryTextColor(theme, brightness),
            toQColor(model::panelColor(theme, brightness)), dividerColor(theme, brightness)};
}

// Converts seconds to slider units at 1000 per second, rounded and clamped to 0..2e9 so the int
// cast cannot overflow; NaN or infinity gives 0. For example, 12.3456 s gives 12346 and -5 s gives
// 0.
int sliderUnits(double seconds)
{
    constexpr double kLargest = 2e9;  // within an int
    const double units = std::round(seconds * ActiveTransportView::kSliderUnitsPerSecond);
    return static_cast<int>(std::isfinite(units) ? std::clamp(units, 0.0, kLargest) : 0.0);
}

}  // namespace

// 80 x 45: the cue's thumbnail filled into the tile, or the video symbol.
class ActiveTransportView::Thumbnail final : public QWidget {
public:
    explicit Thumbnail(QWidget* parent) : QWidget(parent) { setFixedSize(80, 45); }
    std::shared_ptr<const QImage> image;
    QColor symbolColour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 4, 4);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::black);
        if (image && !image->isNull()) {
            // KeepAspectRatioByExpanding scales the image to cover the whole tile. A 1920 x 1080
            // frame becomes exactly 80 x 45. A 640 x 480 image becomes 80 x 60, placed at y =
            // -7.5, and the rounded clip cuts off its overflow.
            const QSizeF filled = QSizeF(image->size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled),
                              *image);
            return;
        }
        // Without a usable image, an 18 x 18 video symbol is centred on the black tile.
        monitor_style::drawSymbol(painter, Symbol::video, QRectF(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18),
                                  symbolColour);
    }
};

// 60 x 45, red with a cue, grey at 0.3 without; the stop symbol over "STOP".
class ActiveTransportView::StopButton final : public QAbstractButton {
public:
    explicit StopButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(60, 45);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Immediately end playback"));
        setAccessibleName(QStringLiteral("STOP"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // refresh() enables the button only while a cue is on air; while disabled it fills grey at
        // 30 % alpha.
        monitor_style::roundedPanel(painter, rect(), 4,
                                    isEnabled() ? system_color::red() : withAlpha(system_color::grey(), 0.3), QColor());
        painter.setPen(Qt::white);
        monitor_style::drawSymbol(painter, Symbol::stop, QRectF(width() / 2.0 - 7, 8, 14, 14), Qt::white);
        painter.setFont(monitor_style::font(9, QFont::Bold));
        painter.drawText(QRectF(0, 24, width(), 16), Qt::AlignCenter, QStringLiteral("STOP"));
    }
};

ActiveTransportView::ActiveTransportView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    thumbnail_ = new Thumbnail(this);
    row->addWidget(thumbnail_);

    auto* info = new QVBoxLayout;
    info->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setFont(monitor_style::font(14, QFont::Bold));
    title_->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title_);
    cueNumber_ = new QLabel(this);
    cueNumber_->setFont(monitor_style::font(11, QFont::DemiBold, true));
    cueNumber_->setTextFormat(Qt::PlainText);
    titleRow->addWidget(cueNumber_);
    titleRow->addStretch(1);
    info->addLayout(titleRow);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    elapsed_ = new QLabel(this);
    elapsed_->setFont(monitor_style::font(11, QFont::Normal, true));
    timeRow->addWidget(elapsed_);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setAccessibleName(QStringLiteral("Program position"));
    // Tinted red, drawn as in an active window even when the window is not.
    QPalette palette = slider_->palette();
    palette.setColor(QPalette::Highlight, system_color::red());
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setColor(QPalette::Inactive, r, palette.color(QPalette::Active, r));
    }
    slider_->setPalette(palette);
    timeRow->addWidget(slider_, 1);
    remaining_ = new QLabel(this);
    remaining_->setFont(monitor_style::font(11, QFont::Normal, true));
    timeRow->addWidget(remaining_);
    info->addLayout(timeRow);
    row->addLayout(info, 1);

    stop_ = new StopButton(this);
    row->addWidget(stop_);

    // The lambdas below capture this reference to the hub object, so that object has to stay alive
    // for as long as these connections can fire.
    playout::PlaylistManager& hub = *services_.hub;
    connect(slider_, &QSlider::valueChanged, this, [this, &hub](int value) {
        // This skips the valueChanged that refreshTime's own setRange and setValue emit, so
        // following the playhead never turns into a seek. Operator moves are divided back into
        // seconds, e.g. 12346 becomes 12.346 s.
        if (!settingSlider_)
            hub.playbackEngine().seekProgram(static_cast<double>(value) / kSliderUnitsPerSecond);
    });
    connect(stop_, &QAbstractButton::clicked, this, [&hub] { hub.playoutStateMachine().endAll(); });
    playout::PlaybackEngine& engine = hub.playbackEngine();
    for (auto signal : {&playout::PlaybackEngine::activeBufferChanged, &playout::PlaybackEngine::currentProgramItemAChanged,
                        &playout::PlaybackEngine::currentProgramItemBChanged})
        connect(&engine, signal, this, &ActiveTransportView::refresh);
    connect(&hub, &playout::PlaylistManager::objectWillChange, this, &ActiveTransportView::refresh);
    connect(&hub.timeTracker(), &model::PlaybackTimeTracker::programTimeChanged, this, &ActiveTransportView::refreshTime);
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &ActiveTransportView::refresh);
    connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, &ActiveTransportView::refresh);
    // The first refresh fills the labels and enables or disables the slider and STOP before any
    // signal arrives.
    refresh();
}

QAbstractButton* ActiveTransportView::stopButton() const { return stop_; }
QString ActiveTransportView::titleText() const { return title_->text(); }
QString ActiveTransportView::elapsedText() const { return elapsed_->text(); }
QString ActiveTransportView::remainingText() const { return remaining_->text(); }

void ActiveTransportView::refresh()
{
    const TransportColours colours = transportColours(services_);
    const std::optional<model::PlaylistItem> onAir = services_.hub->activeProgramItem();
    // Repainted only for a change of what is drawn: this runs at every
    // change of the show.
    std::shared_ptr<const QImage> image = onAir ? onAir->thumbnail : nullptr;
    // Images are compared by shared_ptr identity, so the same image object with an unchanged
    // colour does not repaint the tile.
    if (image != thumbnail_->image || colours.secondary != thumbnail_->symbolColour) {
        thumbnail_->image = std::move(image);
        thumbnail_->symbolColour = colours.secondary;
        thumbnail_->update();
    }
    // With no cue on air, the title shows kNoActiveCue in the secondary colour instead of the
    // primary one.
    title_->setText(onAir ? onAir->name : QString::fromLatin1(kNoActiveCue));
    monitor_style::setTextColor(title_, onAir ? colours.primary : colours.secondary);
    const bool numbered = onAir && !onAir->cueID.isEmpty();
    // The cue number is shown as [ID] only when the ID is non-empty, e.g. cueID "12" gives "[12]".
    // Otherwise the label is hidden and takes no room in the title row.
    cueNumber_->setText(numbered ? QStringLiteral("[") + onAir->cueID + QStringLiteral("]") : QString());
    cueNumber_->setVisible(numbered);
    monitor_style::setTextColor(cueNumber_, colours.secondary);
    monitor_style::setTextColor(elapsed_, colours.secondary);
    monitor_style::setTextColor(remaining_, colours.secondary);
    // The slider and STOP accept input only while a cue is on air.
    slider_->setEnabled(onAir.has_value());
    stop_->setEnabled(onAir.has_value());
    // Calling refreshTime here makes the range and time labels follow a change of cue at once,
    // rather than waiting for the next program-time tick.
    refreshTime();
    // The plate is repainted only when its colours differ from those last recorded; paintEvent
    // itself re-reads the theme.
    if (colours.panel != paintedPanel_ || colours.border != paintedBorder_) {
        paintedPanel_ = colours.panel;
        paintedBorder_ = colours.border;
        update();
    }
}

void ActiveTransportView::refreshTime()
{
    const std::optional<model::PlaylistItem> onAir = services_.hub->activeProgramItem();
    const double programTime = services_.hub->timeTracker().programTime();
    // transportValues receives null when nothing is on air, and it alone decides the elapsed time,
    // the remaining time and the slider bounds.
    const controls_rules::TransportValues values = controls_rules::transportValues(onAir ? &*onAir : nullptr, programTime);
    elapsed_->setText(monitor_rules::formatHMS(values.elapsed));
    remaining_->setText(QStringLiteral("-") + monitor_rules::formatHMS(values.remaining));
    // The flag covers both calls because either can emit valueChanged: setRange clamps the current
    // value into the new bounds.
    settingSlider_ = true;
    slider_->setRange(sliderUnits(values.sliderMinimum), sliderUnits(values.sliderMaximum));
    // While the operator holds the handle, its value is left alone so the playhead does not snap
    // it back mid-drag; the range is still updated.
    if (!slider_->isSliderDown())
        slider_->setValue(values.hasCue ? sliderUnits(programTime) : 0);
    settingSlider_ = false;
}

void ActiveTransportView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TransportColours colours = transportColours(services_);
    monitor_style::roundedPanel(painter, rect(), 8, colours.panel, colours.border);
}

}  // namespace tv::ui
