#include "ui/monitors/ProjectOutputView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputOverlayText.h"
#include "output/OutputRoutingManager.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorStyle.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace tv::ui {

namespace {

constexpr double kHudWidth = 330;
constexpr double kHudMargin = 16;
constexpr double kHudPadding = 10;
constexpr double kHudRowHeight = 14;
constexpr double kHudSpacing = 6;
constexpr double kCloseSize = 14;

output::OutputRoutingManager* routingOf(const PanelServices& services)
{
    return services.routing ? services.routing() : nullptr;
}

QList<output::HudScreen> connectedScreens()
{
    QList<output::HudScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({QSizeF(screen->geometry().size()), screen->devicePixelRatio()});
    return screens;
}

bool isQuarterTurn(double degrees) { return std::fmod(std::abs(degrees), 180.0) == 90.0; }

}  // namespace

// Draws the grid and the HUD in the turned content area; takes the HUD's
// close clicks, other clicks pass through.
class ProjectOutputView::Overlay final : public QWidget {
public:
    explicit Overlay(ProjectOutputView& owner) : QWidget(&owner), owner_(owner)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool showsGrid = false;
    bool showsHud = false;

    // The content area (unturned) and the turn that places it in the widget.
    [[nodiscard]] QSizeF contentSize() const
    {
        return isQuarterTurn(owner_.rotation_) ? QSizeF(size()).transposed() : QSizeF(size());
    }
    [[nodiscard]] QTransform contentToWidget() const
    {
        const QSizeF content = contentSize();
        QTransform transform;
        transform.translate(width() / 2.0, height() / 2.0);
        transform.rotate(owner_.rotation_);
        transform.translate(-content.width() / 2, -content.height() / 2);
        return transform;
    }
    [[nodiscard]] QRectF hudCard() const
    {
        const double rows = 5;
        const double height = 2 * kHudPadding + 14 + 1 + rows * kHudRowHeight + (rows + 1) * kHudSpacing;
        return {kHudMargin, kHudMargin, kHudWidth, height};
    }
    [[nodiscard]] QRectF closeRect() const
    {
        const QRectF card = hudCard();
        return {card.right() - kHudPadding - kCloseSize, card.top() + kHudPadding, kCloseSize, kCloseSize};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setTransform(contentToWidget());
        const QSizeF content = contentSize();
        const QColor green = system_color::green();
        if (showsGrid) {
            painter.fillRect(QRectF(QPointF(), content), QColor(0, 0, 0, 26));
            painter.setPen(QPen(green, 2));
            painter.drawRect(QRectF(QPointF(), content).adjusted(1, 1, -1, -1));
            painter.setPen(QPen(withAlpha(green, 0.5), 1));
            painter.drawLines(output::gridPath(content.width(), content.height()));
        }
        if (showsHud)
            paintHud(painter);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QPointF inContent = contentToWidget().inverted().map(event->position());
        if (showsHud && closeRect().contains(inContent) && owner_.services_.interfaceState) {
            owner_.services_.interfaceState->setShowResolutionHUD(false);
            event->accept();
            return;
        }
        event->ignore();
    }

private:
    void paintHud(QPainter& painter)
    {
        const PanelServices& services = owner_.services_;
        const output::OutputRoutingManager* routing = routingOf(services);
        const app::UIStateController* state = services.interfaceState;
        const QRectF card = hudCard();
        monitor_style::roundedPanel(painter, card, 8, QColor(0, 0, 0, 217), withAlpha(system_color::cyan(), 0.4));
        double y = card.top() + kHudPadding;
        const double left = card.left() + kHudPadding;
        painter.setFont(monitor_style::font(11, QFont::Bold));
        painter.setPen(system_color::cyan());
        painter.drawText(QRectF(left, y, 16, 14), Qt::AlignVCenter, monitor_style::symbol("display.2"));
        painter.setFont(monitor_style::font(10, QFont::Black, true));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + 18, y, 250, 14), Qt::AlignVCenter, QStringLiteral("PIPELINE RESOLUTION HUD"));
        painter.setFont(monitor_style::font(12));
        painter.setPen(system_color::grey());
        painter.drawText(closeRect(), Qt::AlignCenter, monitor_style::symbol("xmark.circle.fill"));
        y += 14 + kHudSpacing;
        painter.fillRect(QRectF(left, y, card.width() - 2 * kHudPadding, 1), QColor(255, 255, 255, 51));
        y += 1 + kHudSpacing;
        const QList<model::CanvasDisplayConfig> displays = routing ? routing->canvasDisplays()
                                                                   : QList<model::CanvasDisplayConfig>();
        const struct {
            const char* label;
            double labelWidth;
            QString value;
            double size;
            QColor colour;
        } rows[] = {
            {"CANVAS PUSH:", 85,
             output::canvasPushText(routing ? routing->effectiveCanvasWidth() : 0,
                                    routing ? routing->effectiveCanvasHeight() : 0),
             11, system_color::yellow()},
            {"HDMI TARGET:", 85,
             output::hdmiTargetText(output::hudTargetScreen(connectedScreens(), routing ? routing->selectedScreenIndex() : 0)),
             11, system_color::green()},
            {"SCALE MODE:", 90, output::scaleModeText(displays, std::nullopt), 10, system_color::cyan()},
            {"COLOR PROFILE:", 90, output::colorProfileText(displays), 10, QColor(175, 82, 222)},
            {"FRAME RATE:", 90,
             output::frameRateText(state ? state->mainOutputFPS() : 0, state ? state->displayRefreshRateHz() : 0,
                                   state ? state->renderEngineFPS() : 0),
             10, system_color::green()},
        };
        for (const auto& row : rows) {
            painter.setFont(monitor_style::font(10, QFont::Bold, true));
            painter.setPen(system_color::grey());
            painter.drawText(QRectF(left, y, row.labelWidth, kHudRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromLatin1(row.label));
            painter.setFont(monitor_style::font(row.size, QFont::Black, true));
            painter.setPen(row.colour);
            painter.drawText(QRectF(left + row.labelWidth + 8, y, card.width() - row.labelWidth - 28, kHudRowHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, row.value);
            y += kHudRowHeight + kHudSpacing;
        }
    }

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
        painter.setBrush(QColor(0, 0, 0, 84));
        painter.drawEllipse(QRectF(rect()));
        painter.setBrush(isOn ? withAlpha(system_color::blue(), 0.85) : QColor(0, 0, 0, 153));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(Qt::white);
        painter.setFont(monitor_style::font(11, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, monitor_style::symbol(isOn ? "pin.fill" : "pin"));
    }
};

ProjectOutputView::ProjectOutputView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setAttribute(Qt::WA_Hover);
    MonitorPictureSurface::Options pictureOptions;
    pictureOptions.frameBus = services_.frameBus;
    if (services_.displayContext)
        pictureOptions.context = services_.displayContext();
    if (services_.makeTickSource)
        pictureOptions.tickSource = services_.makeTickSource();
    picture_ = new MonitorPictureSurface(pictureOptions, this);
    picture_->setAccessibleName(QStringLiteral("LIVE PROGRAM MONITOR"));
    overlay_ = new Overlay(*this);
    pin_ = new PinButton(this);
    pin_->hide();
    connect(pin_, &QAbstractButton::clicked, this, [this] {
        services_.settings->setIsProjectOutputAlwaysOnTop(!services_.settings->isProjectOutputAlwaysOnTop());
    });
    connect(services_.settings, &app::SettingsManager::isProjectOutputAlwaysOnTopChanged, this,
            &ProjectOutputView::refresh);
    if (services_.interfaceState)
        connect(services_.interfaceState, &app::UIStateController::changed, this, &ProjectOutputView::refresh);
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
    if (!overlay_->showsHud)
        return std::nullopt;
    return overlay_->contentToWidget().map(overlay_->closeRect().center());
}

void ProjectOutputView::refresh()
{
    const output::OutputRoutingManager* routing = routingOf(services_);
    const double rotation = routing ? routing->outputRotation() : 0.0;
    rotation_ = std::isfinite(rotation) ? rotation : 0.0;
    picture_->setRotation(rotation_);
    const app::UIStateController* state = services_.interfaceState;
    overlay_->showsGrid = state && state->showCalibrationGrid();
    overlay_->showsHud = state && state->showResolutionHUD();
    overlay_->setVisible(overlay_->showsGrid || overlay_->showsHud);
    overlay_->update();
    const bool onTop = services_.settings->isProjectOutputAlwaysOnTop();
    pin_->isOn = onTop;
    pin_->setToolTip(onTop ? QStringLiteral("Disable Always on Top") : QStringLiteral("Enable Always on Top"));
    pin_->setAccessibleName(pin_->toolTip());
    pin_->update();
}

void ProjectOutputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    picture_->setGeometry(rect());
    overlay_->setGeometry(rect());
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
