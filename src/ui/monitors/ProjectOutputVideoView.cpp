/*
 * Builds the program-output card. The header holds the red playing dot, the caption and the
 * resolution; the middle holds the live output picture kept at 16:9 under a drawn overlay; the
 * footer shows the on-air cue name and the program timecode. Frame owns the picture and the
 * overlay and gives both the same rectangle on each resize, with the overlay raised above. refresh
 * pulls everything from the view model and the playlist hub whenever either signals a change,
 * while program-time ticks go only to refreshTime. Both compare against what is already shown
 * before setting text or requesting a repaint.
 */
#include "ui/monitors/ProjectOutputVideoView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "model/AppTheme.h"
#include "model/PlaybackTimeTracker.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/GlowingRedDot.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/ProjectOutputView.h"
#include "ui/monitors/MonitorRules.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/MonitorsViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

constexpr double kPadding = 10;
constexpr double kCornerRadius = 10;
constexpr double kPictureRadius = 6;
constexpr double kPictureBorder = 2;

// Reads the theme through services.settings without a fallback, so this view needs settings to be
// present.
QColor cardSurface(const PanelServices& services)
{
    return toQColor(
        model::surfaceColor(services.settings->appTheme(), model::AppThemeBrightness::currentBrightness()));
}

QColor monitorSecondaryText(const PanelServices& services)
{
    return toQColor(
        model::secondaryTextColor(services.settings->appTheme(), model::AppThemeBrightness::currentBrightness()));
}

}  // namespace

// Draws over the picture: the "PROJ ACTIVE" badge while the program
// output is on, and the red frame. Transparent for the mouse.
class ProjectOutputVideoView::Overlay final : public QWidget {
public:
    explicit Overlay(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through to the picture below, and without a system background only what
        // paintEvent draws covers the picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool showsProjectorBadge = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor green = system_color::green();
        if (showsProjectorBadge) {
            painter.setFont(monitor_style::font(8, QFont::Bold));
            const QString text = QString::fromLatin1(kProjectorActive);
            const int textWidth = painter.fontMetrics().horizontalAdvance(text);
            // The badge is textWidth + 22 wide (6 margin, 6 dot, 4 gap, text, 6 margin) and sits 8
            // pixels in from the top-right corner.
            const QRectF badge(width() - 8 - (6 + 6 + 4 + textWidth + 6), 8, 6 + 6 + 4 + textWidth + 6, 16);
            monitor_style::roundedPanel(painter, badge, 4, QColor(0, 0, 0, 191), QColor());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(green);
            // The dot's centre is 9 from the badge's left edge with radius 3, so it spans 6 to 12,
            // and the text starts at 16.
            painter.drawEllipse(QPointF(badge.left() + 9, badge.center().y()), 3, 3);
            painter.setPen(green);
            painter.drawText(QRectF(badge.left() + 16, badge.top(), textWidth + 2, badge.height()), Qt::AlignVCenter,
                             text);
        }
        // The red border is drawn on every paint, with or without the badge, around the whole
        // picture rectangle.
        monitor_style::roundedPanel(painter, rect(), kPictureRadius, QColor(), system_color::red(), kPictureBorder);
    }
};

// Keeps the picture at 16:9, fitted and centred.
class ProjectOutputVideoView::Frame final : public QWidget {
public:
    Frame(QWidget* picture, QWidget* overlay, QWidget* parent) : QWidget(parent), picture_(picture), overlay_(overlay)
    {
        // Reparenting here makes the frame own both widgets, whatever parent they were created
        // with.
        picture_->setParent(this);
        overlay_->setParent(this);
        // A minimum of 160 by 90 keeps even the smallest size at 16:9.
        setMinimumSize(160, 90);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    [[nodiscard]] QRect pictureRect() const
    {
        // Takes the largest 16:9 size inside the frame and centres it: a 400 by 300 frame gives
        // 400 by 225 at y 37, with the odd pixel dropped by integer division.
        const QSize fitted = QSize(16, 9).scaled(size(), Qt::KeepAspectRatio);
        return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        picture_->setGeometry(pictureRect());
        overlay_->setGeometry(pictureRect());
        // Raising after the geometry change keeps the overlay above the picture it shares a
        // rectangle with.
        overlay_->raise();
    }

private:
    QWidget* picture_;
    QWidget* overlay_;
};

ProjectOutputVideoView::ProjectOutputVideoView(MonitorsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel)
{
    const PanelServices& services = viewModel_.services();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(static_cast<int>(kPadding), static_cast<int>(kPadding), static_cast<int>(kPadding),
                               static_cast<int>(kPadding));
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    dot_ = new GlowingRedDot(this);
    header->addWidget(dot_);
    caption_ = new QLabel(QString::fromLatin1(kCaption), this);
    caption_->setFont(monitor_style::font(10, QFont::Bold));
    header->addWidget(caption_);
    resolution_ = new QLabel(this);
    resolution_->setFont(monitor_style::font(10, QFont::Normal, true));
    header->addWidget(resolution_);
    header->addStretch(1);
    column->addLayout(header);

    // Created without a parent; Frame reparents it below.
    output_ = new ProjectOutputView(services);
    overlay_ = new Overlay(this);
    frame_ = new Frame(output_, overlay_, this);
    column->addWidget(frame_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(4, 4, 4, 0);
    cueName_ = new QLabel(this);
    cueName_->setFont(monitor_style::font(10, QFont::Bold));
    cueName_->setTextFormat(Qt::PlainText);
    footer->addWidget(cueName_, 1);
    timecode_ = new QLabel(this);
    timecode_->setFont(monitor_style::font(10, QFont::Bold, true));
    footer->addWidget(timecode_);
    column->addLayout(footer);

    // Changes to the show take the full refresh, while the frequent program-clock ticks update
    // only the timecode.
    connect(&viewModel_, &MonitorsViewModel::changed, this, &ProjectOutputVideoView::refresh);
    connect(services.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, &ProjectOutputVideoView::refresh);
    connect(services.hub, &playout::PlaylistManager::projectOutputResolutionChanged, this,
            &ProjectOutputVideoView::refresh);
    connect(&services.hub->timeTracker(), &model::PlaybackTimeTracker::programTimeChanged, this,
            &ProjectOutputVideoView::refreshTime);
    // Fills the labels and colours once, before any signal arrives.
    refresh();
}

QString ProjectOutputVideoView::footerText() const { return cueName_->text(); }

MonitorPictureSurface* ProjectOutputVideoView::picture() const { return output_->picture(); }

void ProjectOutputVideoView::refresh()
{
    const PanelServices& services = viewModel_.services();
    playout::PlaylistManager& hub = *services.hub;
    dot_->setActive(hub.isProgramPlaying());
    const QColor secondary = monitorSecondaryText(services);
    monitor_style::setTextColor(caption_, secondary);
    monitor_style::setTextColor(resolution_, withAlpha(secondary, 0.6));
    const QString resolution = hub.projectOutputResolution();
    // An empty resolution hides the label instead of showing a lone dash.
    resolution_->setText(resolution.isEmpty() ? QString() : QStringLiteral("\u2014  ") + resolution);
    resolution_->setVisible(!resolution.isEmpty());
    const std::optional<model::PlaylistItem> onAir = viewModel_.activeProgramItem();
    // With nothing on air the footer shows kBlackOutput; the plain-text format keeps a cue name
    // from being read as rich text.
    cueName_->setText(onAir ? onAir->name : QString::fromLatin1(kBlackOutput));
    monitor_style::setTextColor(cueName_, viewModel_.primaryTextColor());
    monitor_style::setTextColor(timecode_, viewModel_.primaryTextColor());
    // Each change of the show comes here (the program time many times a
    // second): the card and its overlay are repainted only when what they
    // draw changed, not over the live picture at every turn.
    if (const bool badge = hub.isProjectOutputActive(); badge != overlay_->showsProjectorBadge) {
        overlay_->showsProjectorBadge = badge;
        overlay_->update();
    }
    refreshTime();
    // The card surface and border colours are compared as a pair, so a change in either one
    // repaints the card.
    const std::array<QColor, 2> colours = {cardSurface(services), viewModel_.panelBorderColor()};
    if (colours != paintedColours_) {
        paintedColours_ = colours;
        update();
    }
}

void ProjectOutputVideoView::refreshTime()
{
    const QString text = monitor_rules::formatHMS(viewModel_.services().hub->timeTracker().programTime());
    // Skipping an equal text avoids label updates on ticks that leave the formatted time
    // unchanged.
    if (timecode_->text() != text)
        timecode_->setText(text);
}

void ProjectOutputVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints only the card's rounded background and border; the child widgets draw over it.
    monitor_style::roundedPanel(painter, rect(), kCornerRadius, cardSurface(viewModel_.services()),
                                viewModel_.panelBorderColor());
}

}  // namespace tv::ui
