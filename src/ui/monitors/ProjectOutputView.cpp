/*
 * Shows the routed master canvas as three stacked children that each fill the whole widget: a
 * picture surface, an overlay for the grid and HUD, and a pin button shown only while hovered. The
 * constructor wires settings, interface state, the playlist hub and routing signals to refresh.
 * refresh reads the output rotation, hands it to the picture, recomputes the overlay content and
 * syncs the pin's always-on-top state. The overlay builds one transform from that rotation and
 * uses it for painting, for hit testing the HUD close box and for hudCloseCentre, so all three
 * agree.
 */
#include "ui/monitors/ProjectOutputView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "playout/PlaylistManager.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/OutputOverlayPainting.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tv::ui {

namespace {

// Null when the services carry no routing getter; callers then use rotation 0 and connect no
// routing signals.
output::OutputRoutingManager* routingOf(const PanelServices& services)
{
    return services.routing ? services.routing() : nullptr;
}

// An angle is a quarter turn when its absolute value mod 180 is exactly 90: 90, 270, -90 and 450
// count, while 0, 180 and 45 do not.
bool isQuarterTurn(double degrees) { return std::fmod(std::abs(degrees), 180.0) == 90.0; }

}  // namespace

// Draws the grid and the HUD in the turned content area; takes the HUD's
// close clicks, other clicks pass through.
class ProjectOutputView::Overlay final : public QWidget {
public:
    explicit Overlay(ProjectOutputView& owner) : QWidget(&owner), owner_(owner)
    {
        // The overlay leaves its background unfilled so the picture beneath shows through wherever
        // the grid and HUD draw nothing.
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // refresh compares the fresh content against this value so the overlay repaints only when
    // something actually changed.
    output_overlay::Content content;

    // The content area (unturned) and the turn that places it in the widget.
    [[nodiscard]] QSizeF contentSize() const
    {
        // Under a quarter turn the content area swaps sides: a 400x225 widget gives a 225x400
        // area, which fills the widget again once it is turned.
        return isQuarterTurn(owner_.rotation_) ? QSizeF(size()).transposed() : QSizeF(size());
    }
    [[nodiscard]] QTransform contentToWidget() const
    {
        // Points are moved by minus half the area, then rotated, then moved to the widget centre.
        // For a 400x225 widget at 90 degrees, content (0,0) becomes (-112.5,-200), then
        // (200,-112.5), then (400,0), the widget's top-right corner.
        const QSizeF area = contentSize();
        QTransform transform;
        transform.translate(width() / 2.0, height() / 2.0);
        transform.rotate(owner_.rotation_);
        transform.translate(-area.width() / 2, -area.height() / 2);
        return transform;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setTransform(contentToWidget());
        output_overlay::paint(painter, contentSize(), content);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // The click is mapped back through the inverse transform so the unturned close rectangle
        // is tested in the same place where it was painted.
        const QPointF inContent = contentToWidget().inverted().map(event->position());
        if (content.showsHud && output_overlay::hudCloseRect().contains(inContent)
            && owner_.services_.interfaceState) {
            // The overlay content is not changed here; the HUD disappears only when refresh next
            // recomputes the content.
            owner_.services_.interfaceState->setShowResolutionHUD(false);
            event->accept();
            return;
        }
        // Ignored presses propagate to the parent view, so every click outside the close box
        // reaches the monitor below.
        event->ignore();
    }

private:
    ProjectOutputView& owner_;
};

// The round pin: filled blue while the output windows float, black otherwise.
class ProjectOutputView::PinButton final : public QAbstractButton {
public:
    explicit PinButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    bool isOn = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A translucent full disc is drawn first and an inner disc inset by 1 px second, which
        // leaves a one-pixel dark rim around the fill.
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawEllipse(QRectF(rect()));
        painter.setBrush(isOn ? withAlpha(system_color::blue(), 0.85) : QColor(0, 0, 0, 153));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        monitor_style::drawSymbol(painter, isOn ? Symbol::pinFill : Symbol::pin,
                                  QRectF(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14), Qt::white);
    }
};

ProjectOutputView::ProjectOutputView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setAttribute(Qt::WA_Hover);
    MonitorPictureSurface::Options pictureOptions;
    pictureOptions.frameBus = services_.frameBus;
    // Both the display context and the tick source are optional; the picture options keep their
    // defaults when the services lack them.
    if (services_.displayContext)
        pictureOptions.context = services_.displayContext();
    if (services_.makeTickSource)
        pictureOptions.tickSource = services_.makeTickSource();
    // Children stack in creation order, so the overlay sits above the picture and the pin sits
    // above both.
    picture_ = new MonitorPictureSurface(pictureOptions, this);
    picture_->setAccessibleName(QStringLiteral("LIVE PROGRAM MONITOR"));
    overlay_ = new Overlay(*this);
    pin_ = new PinButton(this);
    pin_->hide();
    connect(pin_, &QAbstractButton::clicked, this, [this] {
        // The click only flips the setting. The pin's look follows through the
        // isProjectOutputAlwaysOnTopChanged connection below, which runs refresh. settings is
        // dereferenced without a check here and in refresh, so the services must carry one.
        services_.settings->setIsProjectOutputAlwaysOnTop(!services_.settings->isProjectOutputAlwaysOnTop());
    });
    connect(services_.settings, &app::SettingsManager::isProjectOutputAlwaysOnTopChanged, this,
            &ProjectOutputView::refresh);
    if (services_.interfaceState)
        connect(services_.interfaceState, &app::UIStateController::changed, this, &ProjectOutputView::refresh);
    // The connection is queued, so refresh reads the hub on a later turn of the event loop rather
    // than from inside the hub's will-change notification.
    connect(services_.hub, &playout::PlaylistManager::objectWillChange, this, &ProjectOutputView::refresh,
            Qt::QueuedConnection);
    if (output::OutputRoutingManager* routing = routingOf(services_)) {
        connect(routing, &output::OutputRoutingManager::outputRotationChanged, this, &ProjectOutputView::refresh);
        connect(routing, &output::OutputRoutingManager::canvasDisplaysChanged, this, &ProjectOutputView::refresh);
    }
    refresh();
}

QAbstractButton* ProjectOutputView::pinButton() const { return pin_; }

std::optional<QPointF> ProjectOutputView::hudCloseCentre() const
{
    if (!overlay_->content.showsHud)
        return std::nullopt;
    // The centre uses the same transform as painting and clicks, so it lands on the drawn close
    // box at any rotation.
    return overlay_->contentToWidget().map(output_overlay::hudCloseRect().center());
}

void ProjectOutputView::refresh()
{
    const output::OutputRoutingManager* routing = routingOf(services_);
    const double rotation = routing ? routing->outputRotation() : 0.0;
    // A NaN or infinite rotation from routing is treated as unturned.
    rotation_ = std::isfinite(rotation) ? rotation : 0.0;
    picture_->setRotation(rotation_);
    output_overlay::Content content = output_overlay::currentContent(services_);
    if (content != overlay_->content) {
        overlay_->content = std::move(content);
        overlay_->update();
    }
    // An empty overlay is hidden, so it neither paints nor receives any presses.
    overlay_->setVisible(!overlay_->content.isEmpty());
    const bool onTop = services_.settings->isProjectOutputAlwaysOnTop();
    pin_->setToolTip(onTop ? QStringLiteral("Disable Always on Top") : QStringLiteral("Enable Always on Top"));
    pin_->setAccessibleName(pin_->toolTip());
    // The pin repaints only when its state changes; the tooltip and accessible name are reset on
    // every refresh.
    if (onTop != pin_->isOn) {
        pin_->isOn = onTop;
        pin_->update();
    }
}

void ProjectOutputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    picture_->setGeometry(rect());
    overlay_->setGeometry(rect());
    // The pin keeps a 12 px margin from the top-right corner and is raised so it stays above the
    // overlay.
    pin_->move(width() - pin_->width() - 12, 12);
    pin_->raise();
}

void ProjectOutputView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    pin_->show();
    pin_->raise();
}

void ProjectOutputView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    pin_->hide();
}

}  // namespace tv::ui
