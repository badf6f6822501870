/*
 * Paints a monoscope test card with QPainter into a BGRA buffer. MonoscopeGeometry::of derives
 * every position and size from the card's width and height, and drawCard paints its steps in
 * order, each over the ones before. image keeps only the last card, with its size-and-caption key,
 * under lock_. The painting runs outside the lock, so callers that miss at the same moment each
 * paint, and the last one to store stays cached.
 */
#include "devices/MonoscopeCard.h"

#include "devices/PaintedBgraBuffer.h"
#include "devices/overlay/OverlayFont.h"
#include "media/PixelBuffer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tv::devices {

namespace {

// Fractions of the card's height, radius or corner arm; see the drawing
// steps below.
constexpr double kRadiusOfHeight = 0.42;
// A 1920 × 1080 card gets corner arms of 0.09 × 1080 = 97.2 pixels.
constexpr double kArmOfShortSide = 0.09;
// The grid loops draw only interior lines: 15 vertical and 11 horizontal for this 16 × 12 grid.
constexpr double kGridColumns = 16;
constexpr double kGridRows = 12;
// 60 ticks of 6 degrees each fill the circle; every fifth tick is an hour tick and gets a label.
constexpr int kTicks = 60;
constexpr int kTicksPerHour = 5;
constexpr double kDegreesPerTick = 6.0;
constexpr double kPanelGap = 12.0;  // pixels between circle and side panel
constexpr int kStripFields = 6;
// Only even stripes are painted black, so a grating shows 5 black and 5 white stripes.
constexpr int kGratingStripes = 10;

QColor whiteAlpha(double alpha)
{
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(alpha));
}

QColor grey(double level)
{
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l, 1.0f);
}

// The card's named colours.
const QColor kRed = QColor::fromRgbF(1, 0, 0);
const QColor kGreen = QColor::fromRgbF(0, 1, 0);
const QColor kBlue = QColor::fromRgbF(0, 0, 1);
const QColor kYellow = QColor::fromRgbF(1, 1, 0);
const QColor kCyan = QColor::fromRgbF(0, 1, 1);
const QColor kMagenta = QColor::fromRgbF(1, 0, 1);
const QColor kOrange = QColor::fromRgbF(1, 0.5f, 0);
const QColor kPurple = QColor::fromRgbF(0.5f, 0, 0.5f);

// Flat caps end each line exactly at its end points, and mitre joins keep the corner marks square.
void strokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, double width)
{
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
}

// The metrics are taken for the painter's device, so the measured size matches what is painted.
// The box is padded one pixel on each side and is not clipped, so glyphs reaching past the
// measured advance still show.
void drawCentredText(QPainter& painter, const QString& text, QPointF centre, const QFont& font, const QColor& colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    // Text as wide as it is, centred both ways on the point.
    painter.drawText(QRectF(centre.x() - width / 2.0 - 1.0, centre.y() - height / 2.0, width + 2.0, height),
                     Qt::AlignCenter | Qt::TextDontClip, text);
}

// A panel is two rows of g.panelRowHeight: four colour bars on top, then a white row crossed by
// the black grating, with stripes either stacked down the row or side by side across it, all
// framed by a 1.5-pixel white outline.
void drawSidePanel(QPainter& painter, const MonoscopeGeometry& g, double x, double width,
                   const std::array<QColor, 4>& bars, bool horizontalGrating)
{
    const double top = g.panelTop;
    const double row = g.panelRowHeight;
    for (std::size_t k = 0; k < bars.size(); ++k)
        // One pixel wider than a quarter closes the seams between bars.
        painter.fillRect(QRectF(x + static_cast<double>(k) * width / 4.0, top, width / 4.0 + 1.0, row), bars[k]);
    painter.fillRect(QRectF(x, top + row, width, row), Qt::white);
    for (int k = 0; k < kGratingStripes; k += 2) {
        if (horizontalGrating)
            painter.fillRect(QRectF(x, top + row + k * row / kGratingStripes, width, row / kGratingStripes),
                             Qt::black);
        else
            painter.fillRect(QRectF(x + k * width / kGratingStripes, top + row, width / kGratingStripes, row),
                             Qt::black);
    }
    QPainterPath outline;
    outline.addRect(QRectF(x, top, width, 2.0 * row));
    strokePath(painter, outline, Qt::white, 1.5);
}

// The box is 1.3 r wide, centred on the card, and 0.18 r high; at r = 453.6 that is about 590 × 82
// pixels with a 2.27-pixel outline.
void drawCaptionBox(QPainter& painter, const MonoscopeGeometry& g, double top, const QString& text)
{
    const double r = g.radius;
    const QRectF box(g.centreX - 0.65 * r, top, 1.3 * r, 0.18 * r);
    painter.fillRect(box, Qt::black);
    QPainterPath outline;
    outline.addRect(box);
    strokePath(painter, outline, Qt::white, std::max(0.005 * r, 1.5));
    drawCentredText(painter, text, box.center(), overlayFont(g.captionPointSize, QFont::Bold), Qt::white);
}

// The order of the steps matters: the circle's fill covers the grid inside it, and the scale,
// strips and caption boxes are painted over the circle.
void drawCard(QPainter& painter, const MonoscopeGeometry& g, const QString& caption)
{
    const double w = g.width;
    const double h = g.height;
    const double cx = g.centreX;
    const double cy = g.centreY;
    const double r = g.radius;
    const double arm = g.cornerArm;

    // 1. Background.
    painter.fillRect(QRectF(0, 0, w, h), grey(0.25));

    // 2. Grid.
    QPainterPath grid;
    // k runs from 1 to 15, so no grid line falls on the card's edges.
    for (int k = 1; k < kGridColumns; ++k) {
        grid.moveTo(w * k / kGridColumns, 0);
        grid.lineTo(w * k / kGridColumns, h);
    }
    for (int k = 1; k < kGridRows; ++k) {
        grid.moveTo(0, h * k / kGridRows);
        grid.lineTo(w, h * k / kGridRows);
    }
    strokePath(painter, grid, whiteAlpha(0.18), 1.0);

    // 3. Corner marks, inset by half their line width.
    const double lw = g.cornerLineWidth;
    // A stroke is centred on its path, so insetting by half the line width keeps the whole corner
    // line inside the card.
    const double i = lw / 2.0;
    QPainterPath corners;
    corners.moveTo(i, i + arm);
    corners.lineTo(i, i);
    corners.lineTo(i + arm, i);
    corners.moveTo(w - i - arm, i);
    corners.lineTo(w - i, i);
    corners.lineTo(w - i, i + arm);
    corners.moveTo(i, h - i - arm);
    corners.lineTo(i, h - i);
    corners.lineTo(i + arm, h - i);
    corners.moveTo(w - i - arm, h - i);
    corners.lineTo(w - i, h - i);
    corners.lineTo(w - i, h - i - arm);
    strokePath(painter, corners, Qt::white, lw);

    // 4. Corner squares.
    const double side = 0.35 * arm;
    // The squares sit 2.5 line widths in from each corner, inside the angle of the corner marks.
    const double o = 2.5 * lw;
    for (const QPointF corner : {QPointF(o, o), QPointF(w - o - side, o), QPointF(o, h - o - side),
                                 QPointF(w - o - side, h - o - side)})
        painter.fillRect(QRectF(corner, QSizeF(side, side)), whiteAlpha(0.85));

    // 5. Side panels.
    if (g.drawsLeftPanel())
        drawSidePanel(painter, g, g.leftPanelX, g.leftPanelWidth, {kRed, kGreen, kBlue, kYellow}, true);
    if (g.drawsRightPanel())
        drawSidePanel(painter, g, g.rightPanelX, g.rightPanelWidth, {kCyan, kMagenta, kOrange, kPurple}, false);

    // 6. Centre circle.
    const QRectF circle(cx - r, cy - r, 2.0 * r, 2.0 * r);
    // The circle is filled without a pen; its rim is stroked separately by strokePath at
    // g.circleLineWidth.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.05f, 0.08f, 0.12f));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    QPainterPath rim;
    rim.addEllipse(circle);
    strokePath(painter, rim, Qt::white, g.circleLineWidth);

    // 7. Inner circle and diameters.
    QPainterPath inner;
    inner.addEllipse(QPointF(cx, cy), 0.72 * r, 0.72 * r);
    strokePath(painter, inner, whiteAlpha(0.3), 1.5);
    QPainterPath diameters;
    diameters.moveTo(cx, cy - r);
    diameters.lineTo(cx, cy + r);
    diameters.moveTo(cx - r, cy);
    diameters.lineTo(cx + r, cy);
    strokePath(painter, diameters, whiteAlpha(0.3), 1.5);

    // 8. Clock scale: tick 0 at the top, clockwise on the card.
    const QFont labelFont = overlayFont(g.labelPointSize, QFont::Bold);
    for (int k = 0; k < kTicks; ++k) {
        // Tick 0 lies at −90 degrees, which is straight up because y grows downwards. Tick 15 lies
        // at 0 degrees, to the right, and clockLabel gives it 3.
        const double angle = (k * kDegreesPerTick - 90.0) * std::numbers::pi / 180.0;
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        const bool major = k % kTicksPerHour == 0;
        // Hour ticks run from 0.88 r to 0.98 r and the others from 0.93 r; labels sit at 0.8 r,
        // inside the ticks.
        const double inside = (major ? 0.88 : 0.93) * r;
        QPainterPath tick;
        tick.moveTo(cx + inside * dx, cy + inside * dy);
        tick.lineTo(cx + 0.98 * r * dx, cy + 0.98 * r * dy);
        if (major) {
            strokePath(painter, tick, Qt::white, std::max(0.012 * r, 2.5));
            drawCentredText(painter, QString::number(MonoscopeCard::clockLabel(k)),
                            QPointF(cx + 0.8 * r * dx, cy + 0.8 * r * dy), labelFont, whiteAlpha(0.9));
        } else {
            strokePath(painter, tick, whiteAlpha(0.5), std::max(0.006 * r, 1.0));
        }
    }

    // 9, 10. Colour strip and grey strip.
    const double field = 0.25 * r;
    const std::array<QColor, kStripFields> colours{kYellow, kCyan, kGreen, kMagenta, kRed, kBlue};
    for (int k = 0; k < kStripFields; ++k) {
        // Six fields of 0.25 r span cx − 0.75 r to cx + 0.75 r; the grey row steps through 0, 0.2
        // … 1.0, from black to white.
        const double x = cx - 0.75 * r + k * field;
        painter.fillRect(QRectF(x, cy - 0.6 * r, field, field), colours[static_cast<std::size_t>(k)]);
        painter.fillRect(QRectF(x, cy + 0.35 * r, field, field), grey(0.2 * k));
    }

    // 11, 12. Caption boxes.
    drawCaptionBox(painter, g, cy - 0.84 * r, QLatin1String(MonoscopeCard::kTitle));
    drawCaptionBox(painter, g, cy + 0.66 * r,
                   caption.isEmpty() ? QLatin1String(MonoscopeCard::kDefaultCaption) : caption);
}

}  // namespace

MonoscopeGeometry MonoscopeGeometry::of(int width, int height)
{
    MonoscopeGeometry g;
    g.width = width;
    g.height = height;
    g.centreX = width / 2.0;
    g.centreY = height / 2.0;
    g.radius = kRadiusOfHeight * height;
    g.cornerArm = kArmOfShortSide * std::min(width, height);
    g.cornerLineWidth = std::max(0.005 * height, 2.0);
    g.circleLineWidth = std::max(0.006 * height, 3.0);
    g.panelTop = g.centreY - 0.55 * g.radius;
    g.panelRowHeight = 0.55 * g.radius;
    g.leftPanelX = g.cornerArm / 2.0;
    // However narrow the card, the panel widths never drop below 10 pixels; whether a panel is
    // drawn is left to drawsLeftPanel and drawsRightPanel.
    g.leftPanelWidth = std::max(g.centreX - g.radius - g.cornerArm / 2.0 - kPanelGap, 10.0);
    g.rightPanelX = g.centreX + g.radius + kPanelGap;
    g.rightPanelWidth = std::max(width - g.cornerArm / 2.0 - g.rightPanelX, 10.0);
    g.labelPointSize = std::max(0.065 * g.radius, 10.0);
    g.captionPointSize = std::max(0.07 * g.radius, 12.0);
    return g;
}

// The key joins width, height and caption, for example 1920_1080_Studio; the two leading integers
// keep keys of different sizes apart.
QString MonoscopeCard::cacheKey(int width, int height, const QString& caption)
{
    return QStringLiteral("%1_%2_%3").arg(width).arg(height).arg(caption);
}

// Only hour ticks get a number: tick 0 shows 12 and tick 25 shows 5, and any other tick returns 0.
int MonoscopeCard::clockLabel(int tick)
{
    if (tick % kTicksPerHour != 0)
        return 0;
    return tick == 0 ? 12 : tick / kTicksPerHour;
}

// The geometry is derived afresh for each paint; nothing is kept between calls.
std::shared_ptr<media::PixelBuffer> MonoscopeCard::draw(int width, int height, const QString& caption)
{
    return paintedBgraBuffer(
        width, height, QPainter::Antialiasing | QPainter::TextAntialiasing,
        [&](QPainter& painter) { drawCard(painter, MonoscopeGeometry::of(width, height), caption); });
}

std::shared_ptr<const media::PixelBuffer> MonoscopeCard::image(int width, int height, const QString& caption)
{
    // Sizes below 1 pixel give no card and leave the cache untouched.
    if (width < 1 || height < 1)
        return nullptr;
    const QString key = cacheKey(width, height, caption);
    {
        std::lock_guard guard(lock_);
        if (cached_ && cachedKey_ == key)
            return cached_;
    }
    // Painting outside lock_ means a slow paint does not hold up callers that hit the cache.
    std::shared_ptr<const media::PixelBuffer> card = draw(width, height, caption);
    // A failed paint returns nothing and leaves the previous card cached.
    if (!card)
        return nullptr;
    std::lock_guard guard(lock_);
    // The new key and card replace the old pair, so only one size and caption is ever kept.
    cachedKey_ = key;
    cached_ = card;
    return card;
}

}  // namespace tv::devices
