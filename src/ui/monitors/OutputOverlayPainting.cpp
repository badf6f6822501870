/*
 * Works out what the calibration grid and resolution HUD show and paints them. currentContent
 * reads the flags from the interface state and, only while the HUD is on, builds the five row
 * texts from the routing and the connected screens. paint draws the grid first and the HUD card
 * over it, so the card stays readable. render wraps paint in a transparent image. hudCard and
 * hudCloseRect come from the same constants paintHud lays out with, so a click tested against
 * hudCloseRect lands on the drawn close symbol.
 */
#include "ui/monitors/OutputOverlayPainting.h"

#include "app/UIStateController.h"
#include "output/OutputOverlayText.h"
#include "output/OutputRoutingManager.h"
#include "ui/PanelServices.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace tv::ui::output_overlay {

namespace {

// Layout of the HUD card in content coordinates; hudCard's height and paintHud's vertical steps
// must use the same values or the rows overflow the card.
constexpr double kHudWidth = 330;
constexpr double kHudMargin = 16;
constexpr double kHudPadding = 10;
constexpr double kHudRowHeight = 14;
constexpr double kHudSpacing = 6;
constexpr double kHudRows = 5;
constexpr double kCloseSize = 14;
constexpr double kTitleSymbolSize = 14;
constexpr double kGridLabelInset = 20;  // from the area's edges to the corner labels
constexpr double kGridCornerLabelMargin = 6;
constexpr double kGridCentreLabelMargin = 8;
constexpr double kGridCentreCircle = 60;  // diameter

// One entry per screen in QGuiApplication's order, with its logical geometry size and device pixel
// ratio, for picking the HDMI target's resolution.
QList<output::HudScreen> connectedScreens()
{
    QList<output::HudScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({QSizeF(screen->geometry().size()), screen->devicePixelRatio()});
    return screens;
}

void paintHud(QPainter& painter, const HudRows& values)
{
    // The card's geometry comes from hudCard, so the drawing and the close button's hit rectangle
    // stay in step.
    const QRectF card = hudCard();
    monitor_style::roundedPanel(painter, card, 8, QColor(0, 0, 0, 217), withAlpha(system_color::cyan(), 0.4));
    double y = card.top() + kHudPadding;
    const double left = card.left() + kHudPadding;
    // Title row: a 14 px symbol, then the title starting 18 px in (symbol plus a 4 px gap), with
    // the close symbol at the card's top right.
    monitor_style::drawSymbol(painter, Symbol::displayPair, QRectF(left, y, kTitleSymbolSize, kTitleSymbolSize),
                              system_color::cyan());
    painter.setFont(monitor_style::font(10, QFont::Black, true));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + 18, y, 250, 14), Qt::AlignVCenter, QStringLiteral("PIPELINE RESOLUTION HUD"));
    monitor_style::drawSymbol(painter, Symbol::closeCircle, hudCloseRect(), system_color::grey());
    // Below the title: spacing, a 1 px divider at 20% white, and spacing again. These are the two
    // spacings before the rows that hudCard's (kHudRows + 1) count includes.
    y += 14 + kHudSpacing;
    painter.fillRect(QRectF(left, y, card.width() - 2 * kHudPadding, 1), QColor(255, 255, 255, 51));
    y += 1 + kHudSpacing;
    const struct {
        const char* label;
        double labelWidth;
        // A reference into `values`, which lives for the whole call, so the rows copy no strings.
        const QString& value;
        double size;
        QColor colour;
    } rows[] = {
        {"CANVAS PUSH:", 85, values.canvasPush, 11, system_color::yellow()},
        {"HDMI TARGET:", 85, values.hdmiTarget, 11, system_color::green()},
        {"SCALE MODE:", 90, values.scaleMode, 10, system_color::cyan()},
        {"COLOR PROFILE:", 90, values.colorProfile, 10, QColor(175, 82, 222)},
        {"FRAME RATE:", 90, values.frameRate, 10, system_color::green()},
    };
    // Each value starts 8 px after its label. Its width, card width − labelWidth − 28, makes it
    // end at the inner padding: with left = card.left + 10, the right edge is card.left + 10 + lw
    // + 8 + 330 − lw − 28 = card.right − 10, for either label width.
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

// A label of the grid: its text on a dark rounded plate, in green.
QRectF gridLabelRect(const QString& text, const QFont& font, double margin)
{
    // Only the size is set, at the origin; callers move the plate into place. The text's advance
    // and height get `margin` on every side.
    const QFontMetricsF metrics(font);
    return {0, 0, metrics.horizontalAdvance(text) + 2 * margin, metrics.height() + 2 * margin};
}

void paintGridLabel(QPainter& painter, const QRectF& plate, const QString& text, const QFont& font, double radius)
{
    // The plate is 70% black with an invalid border colour, so it is drawn as fill alone.
    monitor_style::roundedPanel(painter, plate, radius, QColor(0, 0, 0, 179), QColor());
    painter.setFont(font);
    painter.setPen(system_color::green());
    painter.drawText(plate, Qt::AlignCenter, text);
}

// The four corner labels inside a margin of the area, and the centre
// label with its circle.
void paintGridLabels(QPainter& painter, QSizeF area)
{
    const QFont cornerFont = monitor_style::font(10, QFont::Bold, true);
    const struct {
        const char* text;
        bool right;
        bool bottom;
    } corners[] = {{"TOP LEFT", false, false}, {"TOP RIGHT", true, false},
                   {"BOTTOM LEFT", false, true}, {"BOTTOM RIGHT", true, true}};
    for (const auto& corner : corners) {
        const QString text = QString::fromLatin1(corner.text);
        QRectF plate = gridLabelRect(text, cornerFont, kGridCornerLabelMargin);
        // Corners sit kGridLabelInset from the area's edges. For a 1920 × 1080 area and a plate w
        // wide, TOP RIGHT lands at x = 1920 − 20 − w, y = 20.
        plate.moveLeft(corner.right ? area.width() - kGridLabelInset - plate.width() : kGridLabelInset);
        plate.moveTop(corner.bottom ? area.height() - kGridLabelInset - plate.height() : kGridLabelInset);
        paintGridLabel(painter, plate, text, cornerFont, 4);
    }
    const QFont centreFont = monitor_style::font(12, QFont::Bold, true);
    const QString centre = QStringLiteral("CENTER");
    QRectF plate = gridLabelRect(centre, centreFont, kGridCentreLabelMargin);
    // The centre plate goes on the area's centre. The 60 px circle is drawn after it, so its
    // outline lies over the plate.
    plate.moveCenter(QPointF(area.width() / 2, area.height() / 2));
    paintGridLabel(painter, plate, centre, centreFont, 6);
    painter.setPen(QPen(system_color::green(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(plate.center(), kGridCentreCircle / 2, kGridCentreCircle / 2);
}

}  // namespace

Content currentContent(const PanelServices& services, std::optional<qint64> outputIndex)
{
    Content content;
    const app::UIStateController* state = services.interfaceState;
    // A null interface state turns both overlays off. This also means `state` is non-null wherever
    // showsHud is true, which the frame-rate line depends on.
    content.showsGrid = state && state->showCalibrationGrid();
    content.showsHud = state && state->showResolutionHUD();
    // With the HUD off the rows stay default-empty. Two grid-only contents then compare equal,
    // whatever the HUD last showed.
    if (!content.showsHud)
        return content;
    // `routing` is a callable service. Without it, the rows are built from a 0 × 0 canvas, screen
    // index 0 and an empty display list, not skipped.
    const output::OutputRoutingManager* routing = services.routing ? services.routing() : nullptr;
    const QList<model::CanvasDisplayConfig> displays =
        routing ? routing->canvasDisplays() : QList<model::CanvasDisplayConfig>();
    content.rows.canvasPush = output::canvasPushText(routing ? routing->effectiveCanvasWidth() : 0,
                                                     routing ? routing->effectiveCanvasHeight() : 0);
    content.rows.hdmiTarget = output::hdmiTargetText(
        output::hudTargetScreen(connectedScreens(), routing ? routing->selectedScreenIndex() : 0));
    content.rows.scaleMode = output::scaleModeText(displays, outputIndex);
    content.rows.colorProfile = output::colorProfileText(displays);
    content.rows.frameRate = output::frameRateText(state->mainOutputFPS(), state->displayRefreshRateHz(),
                                                   state->renderEngineFPS());
    return content;
}

QRectF hudCard()
{
    // 2·10 + 14 + 1 + 5·14 + 6·6 = 141: padding above and below, the title, the divider, five
    // rows, and six spacings (two around the divider, four between rows). The card is 16, 16, 330
    // × 141.
    const double height =
        2 * kHudPadding + 14 + 1 + kHudRows * kHudRowHeight + (kHudRows + 1) * kHudSpacing;
    return {kHudMargin, kHudMargin, kHudWidth, height};
}

QRectF hudCloseRect()
{
    const QRectF card = hudCard();
    // With the card at x 16..346: 346 − 10 − 14 = 322, y = 16 + 10 = 26, a 14 × 14 square inside
    // the top-right padding.
    return {card.right() - kHudPadding - kCloseSize, card.top() + kHudPadding, kCloseSize, kCloseSize};
}

void paint(QPainter& painter, QSizeF area, const Content& content)
{
    if (content.showsGrid) {
        const QColor green = system_color::green();
        // The grid tints the area with 10% black (26/255). The 2 px border is inset by 1 px so its
        // whole stroke lies inside the area.
        painter.fillRect(QRectF(QPointF(), area), QColor(0, 0, 0, 26));
        painter.setPen(QPen(green, 2));
        painter.drawRect(QRectF(QPointF(), area).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(withAlpha(green, 0.5), 1));
        painter.drawLines(output::gridPath(area.width(), area.height()));
        // save/restore limits antialiasing, and the labels' pen and brush changes, to the labels.
        // The tint, border and grid lines are drawn without it.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paintGridLabels(painter, area);
        painter.restore();
    }
    if (content.showsHud)
        paintHud(painter, content.rows);
}

QImage render(QSize pixelSize, qreal devicePixelRatio, const Content& content)
{
    // Nothing shown or a zero size gives a null image, not a transparent one.
    if (content.isEmpty() || pixelSize.isEmpty())
        return {};
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painting happens in logical units. A 3840 × 2160 image at ratio 2 gives a 1920 × 1080 area,
    // so the HUD's 16 px margin covers 32 device pixels.
    paint(painter, QSizeF(pixelSize) / devicePixelRatio, content);
    return image;
}

}  // namespace tv::ui::output_overlay
