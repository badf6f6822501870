/*
 * Renders named broadcast test patterns (colour bars, grids, ramps, circles, a zone plate, noise
 * and solid fields) onto a QPainter, into a bgra8 PixelBuffer, or into a transparent thumbnail
 * image. Every entry point ends in draw, which looks the name up with patternNamed, flips the
 * painter into a y-up space, wraps it in a Canvas and calls drawPattern, then drawOverlay when
 * animated. Animation is driven only by the time argument: kPhaseRate turns it into a phase that
 * repeats every cycle, which the moving patterns and overlays read. Buffer and thumbnail painting
 * goes through runOutsideParallelFills, so it may run on a global-pool thread while the caller
 * blocks until it finishes.
 */
#include "media/GeneratorPatternRenderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRandomGenerator>
#include <QRectF>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tv::media {

namespace {

// Internal pattern identities; several external names map to one value, and fallbackBars is what
// any unknown name gets.
enum class Pattern {
    smpteBars,
    ebuBars,
    aribBars,
    alignmentGrid,
    checkerboard,
    luminanceGradient,
    verticalLines,
    horizontalLines,
    crosshair,
    safeArea,
    staircase,
    pluge,
    additiveCircles,
    subtractiveCircles,
    zonePlate,
    bowtie,
    noise,
    solidBlack,
    solidWhite,
    solidRed,
    solidGreen,
    solidBlue,
    solidYellow,
    solidColor,
    fallbackBars,
};

struct NamedPattern {
    const char16_t* name;
    Pattern pattern;
};

// Raw values of GeneratorPatternType and the output test-card names.
constexpr NamedPattern kNames[] = {
    {u"smpte_bars", Pattern::smpteBars},
    {u"SMPTE", Pattern::smpteBars},
    {u"ColorBars", Pattern::smpteBars},
    {u"ebu_bars", Pattern::ebuBars},
    {u"EBUBars", Pattern::ebuBars},
    {u"ARIBBars", Pattern::aribBars},
    {u"alignment_grid", Pattern::alignmentGrid},
    {u"Grid", Pattern::alignmentGrid},
    {u"checkerboard", Pattern::checkerboard},
    {u"Checkerboard", Pattern::checkerboard},
    {u"luminance_ramp", Pattern::luminanceGradient},
    {u"Gradient", Pattern::luminanceGradient},
    {u"LinesV", Pattern::verticalLines},
    {u"Multiburst", Pattern::verticalLines},
    {u"LinesH", Pattern::horizontalLines},
    {u"Crosshair", Pattern::crosshair},
    {u"SafeArea", Pattern::safeArea},
    {u"Staircase", Pattern::staircase},
    {u"PLUGE", Pattern::pluge},
    {u"RGBCircles", Pattern::additiveCircles},
    {u"CMYCircles", Pattern::subtractiveCircles},
    {u"ZonePlate", Pattern::zonePlate},
    {u"Bowtie", Pattern::bowtie},
    {u"VideoNoise", Pattern::noise},
    {u"solid_black", Pattern::solidBlack},
    {u"BlackField", Pattern::solidBlack},
    {u"solid_white", Pattern::solidWhite},
    {u"WhiteField", Pattern::solidWhite},
    {u"RedField", Pattern::solidRed},
    {u"GreenField", Pattern::solidGreen},
    {u"BlueField", Pattern::solidBlue},
    {u"YellowField", Pattern::solidYellow},
    {u"solid_color", Pattern::solidColor},
};

// Linear, case-sensitive, exact match over kNames. For example, "smpte" matches no entry, because
// only "SMPTE" and "smpte_bars" are listed, so it draws fallbackBars rather than SMPTE bars.
Pattern patternNamed(QStringView name)
{
    for (const NamedPattern& entry : kNames)
        if (name == QStringView(entry.name))
            return entry.pattern;
    return Pattern::fallbackBars;
}

// The phase goes from 0 to 1 over 1/0.3 ≈ 3.33 s. At 5 s, fmod(1.5, 1) gives 0.5.
constexpr double kPhaseRate = 0.3;  // animation cycles per second
const QColor kDefaultSolidColor = QColor::fromRgbF(0.15f, 0.55f, 0.95f);

// Components are clamped to [0, 1], as a drawing context would.
QColor rgb(double r, double g, double b, double a = 1.0)
{
    // For example, rgb(1.2, -0.1, 0.5) becomes (1, 0, 0.5) with alpha 1.
    const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(r), unit(g), unit(b), unit(a));
}

QColor grey(double v, double a = 1.0) { return rgb(v, v, v, a); }

// Everything below draws in a y-up space: (0, 0) is the bottom-left corner.
struct Canvas {
    // Already carries the y-up flip set by draw, so every coordinate passed to the members below
    // is in that flipped space.
    QPainter& painter;
    double w;
    double h;
    QTransform baseTransform;  // the caller's, without the y-up flip

    // No pen is used: fillRect paints only the brush colour, so earlier setPen calls do not affect
    // fills.
    void fill(double x, double y, double width, double height, const QColor& color) const
    {
        painter.fillRect(QRectF(x, y, width, height), color);
    }
    void fillAll(const QColor& color) const { fill(0, 0, w, h, color); }

    void setPen(const QColor& color, double width) const
    {
        QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    // Qt measures dashes in pen widths; `onUnits` and `offUnits` are in
    // drawing units like every other length here.
    void setDashedPen(const QColor& color, double width, double onUnits, double offUnits) const
    {
        QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // For example, the grid's dashed frame at 1920 wide has width 2.4 with 6 on and 4 off, so
        // the dash pattern becomes {2.5, 1.67} pen widths and still shows 6 and 4 units. The width
        // must not be zero.
        pen.setDashPattern({onUnits / width, offUnits / width});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    void line(double x1, double y1, double x2, double y2) const
    {
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void strokeRect(double x, double y, double width, double height) const
    {
        painter.drawRect(QRectF(x, y, width, height));
    }
    void strokeCircle(double cx, double cy, double radius) const
    {
        painter.drawEllipse(QPointF(cx, cy), radius, radius);
    }
    void fillCircle(double cx, double cy, double radius, const QColor& color) const
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(cx, cy), radius, radius);
    }
    [[nodiscard]] double shortSide() const { return std::min(w, h); }
    [[nodiscard]] double halfDiagonal() const { return std::hypot(w / 2, h / 2); }
};

// Bars that fill the full height, each drawn a little wider than its slot so
// that no seam shows between neighbours.
void fullHeightBars(const Canvas& c, const QColor* colors, int count, double extra)
{
    // For example, w = 1920 and count = 7 give slot ≈ 274.29 and fillWidth = 275 + 0.5. Each bar
    // overlaps the next instead of leaving a fractional gap.
    const double slot = c.w / count;
    const double fillWidth = std::ceil(slot) + extra;
    for (int i = 0; i < count; ++i)
        c.fill(i * slot, 0, fillWidth, c.h, colors[i]);
}

// The seven 75% bars shared by the SMPTE and ARIB patterns, built once on first call.
const std::array<QColor, 7>& bars75()
{
    static const std::array<QColor, 7> colors = {rgb(0.75, 0.75, 0.75), rgb(0.75, 0.75, 0), rgb(0, 0.75, 0.75),
                                                 rgb(0, 0.75, 0),       rgb(0.75, 0, 0.75),  rgb(0.75, 0, 0),
                                                 rgb(0, 0, 0.75)};
    return colors;
}

void drawSmpteBars(const Canvas& c)
{
    const auto& top = bars75();
    // Same seam-hiding widening as fullHeightBars; the top bars occupy y from h/3 to h, which is
    // the upper two thirds in y-up space.
    const double slot = c.w / 7;
    const double fillWidth = std::ceil(slot) + 0.5;
    for (int i = 0; i < 7; ++i)
        c.fill(i * slot, c.h / 3, fillWidth, c.h * 2 / 3, top[static_cast<std::size_t>(i)]);

    const QColor darkGrey = grey(0.07);
    // A thin reversed strip of height h/12 sitting just below the bars, from h/4 to h/3.
    const std::array<QColor, 7> middle = {rgb(0, 0, 0.75), darkGrey, rgb(0.75, 0, 0.75), darkGrey,
                                          rgb(0, 0.75, 0.75), darkGrey, rgb(0.75, 0.75, 0.75)};
    for (int i = 0; i < 7; ++i)
        c.fill(i * slot, c.h / 4, fillWidth, c.h / 12, middle[static_cast<std::size_t>(i)]);

    const double bottom = c.h / 4;
    // Three equal blocks span 5/7 of the width: q = 5w/21. At w = 1920, q ≈ 457.14, so they end at
    // 3q ≈ 1371.43.
    const double q = (5.0 / 7.0) * c.w / 3;
    c.fill(0, 0, q, bottom, rgb(0, 0.13, 0.28));
    c.fill(q, 0, q, bottom, rgb(1, 1, 1));
    c.fill(2 * q, 0, q, bottom, rgb(0.26, 0, 0.44));
    c.fill(3 * q, 0, c.w - 3 * q, bottom, darkGrey);
    // The remaining 2w/7 (≈ 548.57 at 1920) is split into six slots of s ≈ 91.43. Slots 1 to 3 get
    // the three levels, and slots 0, 4 and 5 keep the dark grey filled just above.
    const double s = (c.w - 3 * q) / 6;
    const std::array<double, 3> plugeLevels = {0.03, 0.07, 0.11};
    for (int k = 0; k < 3; ++k)
        c.fill(3 * q + (k + 1) * s, 0, s, bottom, grey(plugeLevels[static_cast<std::size_t>(k)]));
}

void drawEbuBars(const Canvas& c)
{
    // Eight 100% bars from white to black, each widened by half a unit.
    const std::array<QColor, 8> colors = {rgb(1, 1, 1), rgb(1, 1, 0), rgb(0, 1, 1), rgb(0, 1, 0),
                                          rgb(1, 0, 1), rgb(1, 0, 0), rgb(0, 0, 1), rgb(0, 0, 0)};
    fullHeightBars(c, colors.data(), 8, 0.5);
}

void drawAribBars(const Canvas& c)
{
    const auto& colors = bars75();
    // Bars fill the lower three quarters; each is widened by a whole unit rather than rounded up.
    const double slot = c.w / 7;
    for (int i = 0; i < 7; ++i)
        c.fill(i * slot, 0, slot + 1, 0.75 * c.h, colors[static_cast<std::size_t>(i)]);
    // Top quarter: black across, then a white block over slots 2 to 4 (three slots from 2 * slot).
    c.fill(0, 0.75 * c.h, c.w, 0.25 * c.h, rgb(0, 0, 0));
    c.fill(2 * slot, 0.75 * c.h, 3 * slot, 0.25 * c.h, rgb(1, 1, 1));
}

void drawAlignmentGrid(const Canvas& c)
{
    c.fillAll(rgb(0.06, 0.07, 0.09));
    // One path for all grid lines so that crossings are not blended twice.
    QPainterPath grid;
    // 16 × 9 cells need 17 vertical and 10 horizontal lines, both edges included.
    for (int k = 0; k <= 16; ++k) {
        grid.moveTo(k * c.w / 16, 0);
        grid.lineTo(k * c.w / 16, c.h);
    }
    for (int k = 0; k <= 9; ++k) {
        grid.moveTo(0, k * c.h / 9);
        grid.lineTo(c.w, k * c.h / 9);
    }
    // Line widths grow with the picture but never drop below a floor. At 1920 wide this pen is
    // 1.6, the frame pen below 2.4 and the cross pen 3.2.
    c.setPen(rgb(0.22, 0.26, 0.32, 0.8), std::max(c.w / 1200, 1.0));
    c.painter.drawPath(grid);

    const double frameWidth = std::max(c.w / 800, 1.5);
    c.setPen(rgb(0, 0.8, 0.95, 0.85), frameWidth);
    c.strokeRect(0.05 * c.w, 0.05 * c.h, 0.9 * c.w, 0.9 * c.h);
    c.setDashedPen(rgb(0.95, 0.75, 0.1, 0.85), frameWidth, 6, 4);
    c.strokeRect(0.1 * c.w, 0.1 * c.h, 0.8 * c.w, 0.8 * c.h);

    const double crossWidth = std::max(c.w / 600, 2.0);
    c.setPen(rgb(1, 1, 1, 0.95), crossWidth);
    c.line(0, c.h / 2, c.w, c.h / 2);
    c.line(c.w / 2, 0, c.w / 2, c.h);
    c.setPen(rgb(1, 0.25, 0.25, 0.9), crossWidth);
    c.strokeCircle(c.w / 2, c.h / 2, 0.2 * c.shortSide());
    c.setPen(rgb(0, 0.85, 0.4, 0.9), crossWidth);
    c.strokeCircle(c.w / 2, c.h / 2, 0.38 * c.shortSide());
}

// 0 or 1: the board inverts every half second when animated.
int checkerInversion(bool animated, double time)
{
    if (!animated)
        return 0;
    // Counts whole half seconds. Example: t = 1.3 gives 2, which is even, so 0; t = 1.6 gives 3,
    // so 1. A negative t = -0.7 gives -1, and fmod(-1, 2) is nonzero, so it also inverts.
    const double halfSeconds = std::trunc(2 * time);
    return std::fmod(halfSeconds, 2.0) != 0 ? 1 : 0;
}

void drawCheckerboard(const Canvas& c, int inversion)
{
    // Cell sizes are fractional; fills are rounded up plus half a unit so that neighbouring cells
    // overlap. With no inversion, cell (0, 0), the bottom-left, is white.
    const double cellW = c.w / 16;
    const double cellH = c.h / 9;
    const double fillW = std::ceil(cellW) + 0.5;
    const double fillH = std::ceil(cellH) + 0.5;
    const QColor white = rgb(1, 1, 1);
    const QColor black = rgb(0, 0, 0);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 16; ++j)
            c.fill(j * cellW, i * cellH, fillW, fillH, (i + j + inversion) % 2 == 0 ? white : black);
}

void drawLuminanceGradient(const Canvas& c, bool animated, double phase)
{
    // The phase is negative for negative times, so phase + 0.5 can fall below zero. For example,
    // phase -0.8 gives fmod(-0.3, 1) = -0.3, and adding 1 gives 0.7.
    double middle = animated ? std::fmod(phase + 0.5, 1.0) : 0.5;
    if (middle < 0)
        middle += 1.0;
    // QGradient keeps one stop per position; keep the grey stop strictly
    // between the ends so that both end colours survive.
    middle = std::clamp(middle, 1e-6, 1.0 - 1e-6);
    QLinearGradient gradient(QPointF(0, 0), QPointF(c.w, 0));
    gradient.setColorAt(0, rgb(0, 0, 0));
    gradient.setColorAt(middle, grey(0.5));
    gradient.setColorAt(1, rgb(1, 1, 1));
    gradient.setSpread(QGradient::PadSpread);
    c.painter.fillRect(QRectF(0, 0.3 * c.h, c.w, 0.7 * c.h), gradient);

    // Lower 30%: ten flat steps at k/9, from 0 through 1/9 to 1.
    const double slot = c.w / 10;
    for (int k = 0; k < 10; ++k)
        c.fill(k * slot, 0, std::ceil(slot) + 0.5, 0.3 * c.h, grey(k / 9.0));
}

void drawVerticalLines(const Canvas& c, bool animated, double phase)
{
    c.fillAll(rgb(0, 0, 0));
    // White stripes one stripe wide with one-stripe gaps, a period of two stripes. The offset runs
    // through 0 to 2 stripes per phase cycle, so the picture wraps without a jump.
    const double stripe = c.w / 24;
    const double offset = animated ? 2 * phase * stripe : 0;
    const QColor color = rgb(1, 1, 1, 0.8);
    // Starting two stripes left and ending at 24 keeps both edges covered while the offset moves
    // up to one period either way; the phase can be negative.
    for (int i = -2; i <= 24; i += 2)
        c.fill(offset + i * stripe, 0, stripe, c.h, color);
}

void drawHorizontalLines(const Canvas& c, bool animated, double phase)
{
    c.fillAll(rgb(0, 0, 0));
    // The same scheme along y: sixteen stripe heights, offset by up to one period of two stripes.
    const double stripe = c.h / 16;
    const double offset = animated ? 2 * phase * stripe : 0;
    const QColor color = rgb(1, 1, 1, 0.8);
    for (int k = -2; k <= 16; k += 2)
        c.fill(0, offset + k * stripe, c.w, stripe, color);
}

void drawCrosshair(const Canvas& c)
{
    c.fillAll(grey(0.05));
    // Fixed 2-unit pens regardless of size; the frames sit at 90% and 80% of each side.
    c.setPen(rgb(1, 1, 1, 0.95), 2);
    c.line(c.w / 2, 0, c.w / 2, c.h);
    c.line(0, c.h / 2, c.w, c.h / 2);
    c.strokeCircle(c.w / 2, c.h / 2, 0.2 * c.shortSide());
    c.setPen(rgb(1, 0.8, 0, 0.8), 2);
    c.strokeRect(0.05 * c.w, 0.05 * c.h, 0.9 * c.w, 0.9 * c.h);
    c.setPen(rgb(0, 0.85, 0.95, 0.8), 2);
    c.strokeRect(0.1 * c.w, 0.1 * c.h, 0.8 * c.w, 0.8 * c.h);
}

void drawSafeArea(const Canvas& c)
{
    c.fillAll(rgb(0, 0, 0));
    c.setPen(rgb(1, 1, 1), 2);
    // A 2-unit pen is centred on the path, so insetting the rectangle by 1 keeps the whole border
    // inside the picture.
    c.strokeRect(1, 1, c.w - 2, c.h - 2);
    c.setPen(rgb(1, 0.85, 0, 0.85), 2);
    c.strokeRect(0.05 * c.w, 0.05 * c.h, 0.9 * c.w, 0.9 * c.h);
    c.setPen(rgb(0, 0.85, 0.95, 0.85), 2);
    c.strokeRect(0.1 * c.w, 0.1 * c.h, 0.8 * c.w, 0.8 * c.h);
    c.setPen(rgb(1, 1, 1, 0.5), 2);
    c.line(c.w / 2, 0, c.w / 2, c.h);
    c.line(0, c.h / 2, c.w, c.h / 2);
    c.strokeCircle(c.w / 2, c.h / 2, 0.1 * c.shortSide());
}

void drawStaircase(const Canvas& c)
{
    // Ten full-height steps at k/9, widened by one unit to hide seams.
    const double slot = c.w / 10;
    for (int k = 0; k < 10; ++k)
        c.fill(k * slot, 0, std::ceil(slot) + 1, c.h, grey(k / 9.0));
}

void drawPluge(const Canvas& c)
{
    c.fillAll(rgb(0, 0, 0));
    // Bottom 40%: white, 50% grey and 75% grey thirds.
    const double third = c.w / 3;
    c.fill(0, 0, third, 0.4 * c.h, rgb(1, 1, 1));
    c.fill(third, 0, third, 0.4 * c.h, grey(0.5));
    c.fill(2 * third, 0, third, 0.4 * c.h, grey(0.75));
    // A black band from 0.48h to 0.93h holding three strips, each 0.08 of the width, at 0.35, 0.43
    // and 0.51 of the width.
    const double bandY = 0.48 * c.h;
    const double bandH = 0.45 * c.h;
    c.fill(0, bandY, c.w, bandH, rgb(0, 0, 0));
    c.fill(0.35 * c.w, bandY, 0.08 * c.w, bandH, grey(0.02));
    c.fill(0.43 * c.w, bandY, 0.08 * c.w, bandH, grey(0));
    c.fill(0.51 * c.w, bandY, 0.08 * c.w, bandH, grey(0.06));
}

void drawCircles(const Canvas& c, bool additive, bool animated, double time)
{
    c.fillAll(additive ? rgb(0, 0, 0) : rgb(1, 1, 1));
    // Screen on black adds the red, green and blue discs where they overlap; Multiply on white
    // darkens the cyan, magenta and yellow ones. Either way the overlaps show mixed colours.
    c.painter.setCompositionMode(additive ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply);
    const double radius = 0.32 * c.shortSide();
    // The first disc starts at -π/2, below the centre in y-up space, and the set turns at 0.8
    // radians per second when animated. The centres sit radius/2 from the picture centre, 120°
    // apart.
    const double start = (animated ? 0.8 * time : 0.0) - std::numbers::pi / 2;
    const std::array<QColor, 3> colors = additive
                                             ? std::array<QColor, 3>{rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1)}
                                             : std::array<QColor, 3>{rgb(0, 1, 1), rgb(1, 0, 1), rgb(1, 1, 0)};
    for (int k = 0; k < 3; ++k) {
        const double angle = start + k * 2 * std::numbers::pi / 3;
        c.fillCircle(c.w / 2 + std::cos(angle) * radius / 2, c.h / 2 + std::sin(angle) * radius / 2, radius,
                     colors[static_cast<std::size_t>(k)]);
    }
    // Restored so the overlay that follows paints normally. fillCircle's NoPen and brush stay set
    // until draw's restore.
    c.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The zone plate as pixels: thirty nested discs, largest first, each
// covering the middle of the one before. Painting them one over the other
// costs thirty full-frame fills (16 ms at 1080p); here each pixel takes the
// colour of the innermost disc that covers it wholly and blends in the
// antialiased edges (coverage = radius - distance + 1/2, clamped) of the
// smaller discs within half a pixel of it. Squared distances are compared
// against squared thresholds so that only edge pixels need a square root.
// The picture is symmetric about the centre: one quadrant is computed and
// mirrored.
QImage zonePlateImage(int width, int height, double ring, double offset)
{
    // An allocation failure yields a null image, which is returned as is.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    constexpr int kDiscs = 30;
    // Radii rise with n, so disc 0 is the innermost and disc 29 the outermost.
    std::array<double, kDiscs> radius{};
    std::array<double, kDiscs> fullFrom{};  // squared distance at or below which disc n covers wholly
    std::array<double, kDiscs> edgeBelow{};  // squared distance below which disc n covers at all
    for (int n = 0; n < kDiscs; ++n) {
        // A negative offset (from a negative phase) can push the inner radii below zero; those are
        // clamped to 0.
        const double r = std::max(offset + n * ring, 0.0);
        radius[static_cast<std::size_t>(n)] = r;
        // -1 means never wholly covering: squared distances are never negative.
        fullFrom[static_cast<std::size_t>(n)] = r >= 0.5 ? (r - 0.5) * (r - 0.5) : -1.0;
        edgeBelow[static_cast<std::size_t>(n)] = r > 0 ? (r + 0.5) * (r + 0.5) : -1.0;
    }
    // Even discs are white, so disc 0, the innermost, is white.
    const auto shade = [](int n) { return n % 2 == 0 ? 1.0 : 0.0; };  // even discs white
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // Rounded up so that an odd middle column or row is computed too. Its mirror writes land on
    // the same pixel with the same value.
    const int halfW = (width + 1) / 2;
    const int halfH = (height + 1) / 2;
    for (int y = 0; y < halfH; ++y) {
        auto* top = reinterpret_cast<QRgb*>(image.scanLine(y));
        auto* bottom = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - y));
        const double dy = y + 0.5 - cy;
        const double dy2 = dy * dy;
        // Reset per row. Along a row x runs from the left edge to the centre, so the distance only
        // shrinks and the innermost fully covering disc can only move inward. The pointer
        // therefore never has to move back out.
        int full = kDiscs;  // no disc; the distance only falls along the row
        for (int x = 0; x < halfW; ++x) {
            const double dx = x + 0.5 - cx;
            const double r2 = dx * dx + dy2;
            // Afterwards full is the index of the smallest disc that wholly covers this pixel, or
            // 30 if none does.
            while (full > 0 && fullFrom[static_cast<std::size_t>(full - 1)] >= r2)
                --full;
            double v = full < kDiscs ? shade(full) : 0.0;  // black outside the largest disc
            // Only when the next smaller disc's edge reaches within half a pixel is the square
            // root taken. Each such disc has coverage below 1, because it does not cover wholly.
            if (full > 0 && edgeBelow[static_cast<std::size_t>(full - 1)] > r2) {
                const double r = std::sqrt(r2);
                for (int n = full - 1; n >= 0; --n) {
                    // Example: ring 10, offset 0, distance 19.8. Disc 3 (r 30) covers wholly, so v
                    // = 0. Disc 2 (r 20) gives coverage 0.7, so v = 0.7. Disc 1 gives a negative
                    // coverage and the loop stops, so the level is 179.
                    const double coverage = radius[static_cast<std::size_t>(n)] - r + 0.5;
                    if (radius[static_cast<std::size_t>(n)] <= 0 || coverage <= 0)
                        break;
                    v = v * (1 - coverage) + shade(n) * coverage;
                }
            }
            // Rounded to the nearest of 0 to 255 and written as opaque grey.
            const int level = static_cast<int>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
            const QRgb pixel = qRgb(level, level, level);
            // Pixel centres sit symmetrically about (cx, cy), so the same value fits all four
            // mirrored positions.
            top[x] = pixel;
            top[width - 1 - x] = pixel;
            bottom[x] = pixel;
            bottom[width - 1 - x] = pixel;
        }
    }
    return image;
}

void drawZonePlate(const Canvas& c, bool animated, double phase)
{
    // Radii step by one thirtieth of the half diagonal. At 1920 × 1080 that is 1101.4 / 30 ≈ 36.7
    // units.
    const double ring = c.halfDiagonal() / 30;
    // The offset moves through 0 to 2 rings, one white and black pair, per phase cycle, so the
    // rings wrap seamlessly.
    const double offset = animated ? 2 * phase * ring : 0;
    // Sizes are rounded up so that a fractional canvas is fully covered.
    const QImage plate = zonePlateImage(static_cast<int>(std::ceil(c.w)), static_cast<int>(std::ceil(c.h)), ring,
                                        offset);
    // The plate is symmetric top to bottom, so it goes in unflipped: a plain
    // copy rather than a mirrored blit.
    c.painter.save();
    // The caller's transform without the y-up flip. The save and restore around it keep the flip
    // for the overlay.
    c.painter.setWorldTransform(c.baseTransform);
    c.painter.drawImage(QPointF(0, 0), plate);
    c.painter.restore();
}

void drawBowtie(const Canvas& c)
{
    c.fillAll(rgb(0, 0, 0));
    QPainterPath triangles;
    // The two triangles meet only at the centre, and each fills the wedge from one side edge to
    // the middle.
    triangles.setFillRule(Qt::WindingFill);
    triangles.moveTo(0, 0);
    triangles.lineTo(c.w / 2, c.h / 2);
    triangles.lineTo(0, c.h);
    triangles.closeSubpath();
    triangles.moveTo(c.w, 0);
    triangles.lineTo(c.w / 2, c.h / 2);
    triangles.lineTo(c.w, c.h);
    triangles.closeSubpath();
    c.painter.fillPath(triangles, rgb(0, 0.8, 0));
    c.setPen(rgb(1, 0, 0), 2);
    // Eleven red ticks spaced 5% of the width apart around the centre. Their 80-unit height does
    // not scale with the picture.
    for (int k = -5; k <= 5; ++k) {
        const double x = c.w / 2 + k * 0.05 * c.w;
        c.line(x, c.h / 2 - 40, x, c.h / 2 + 40);
    }
}

void drawNoise(const Canvas& c, bool animated)
{
    constexpr int kColumns = 64;
    constexpr int kRows = 36;
    const double cellW = c.w / kColumns;
    const double cellH = c.h / kRows;
    // Animated noise draws fresh values from the global generator on every call, so no two frames
    // match.
    QRandomGenerator* random = QRandomGenerator::global();
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            // Still noise is a fixed arithmetic pattern of 17i + 31j modulo 100, the same on every
            // call.
            const double v = animated ? random->generateDouble() : ((17 * i + 31 * j) % 100) / 100.0;
            // Widened by a unit each way so that fractional cells leave no seams.
            c.fill(j * cellW, i * cellH, cellW + 1, cellH + 1, grey(v));
        }
    }
}

void drawFallbackBars(const Canvas& c)
{
    const std::array<QColor, 7> colors = {rgb(1, 1, 1), rgb(1, 1, 0), rgb(0, 1, 1), rgb(0, 1, 0),
                                          rgb(1, 0, 1), rgb(1, 0, 0), rgb(0, 0, 1)};
    fullHeightBars(c, colors.data(), 7, 0.5);
}

void drawPattern(Pattern pattern, const std::optional<QString>& colorText, const Canvas& c, bool animated,
                 double time, double phase)
{
    // Every enumerator has a case that returns, so each pattern paints exactly one routine.
    switch (pattern) {
    case Pattern::smpteBars: return drawSmpteBars(c);
    case Pattern::ebuBars: return drawEbuBars(c);
    case Pattern::aribBars: return drawAribBars(c);
    case Pattern::alignmentGrid: return drawAlignmentGrid(c);
    case Pattern::checkerboard: return drawCheckerboard(c, checkerInversion(animated, time));
    case Pattern::luminanceGradient: return drawLuminanceGradient(c, animated, phase);
    case Pattern::verticalLines: return drawVerticalLines(c, animated, phase);
    case Pattern::horizontalLines: return drawHorizontalLines(c, animated, phase);
    case Pattern::crosshair: return drawCrosshair(c);
    case Pattern::safeArea: return drawSafeArea(c);
    case Pattern::staircase: return drawStaircase(c);
    case Pattern::pluge: return drawPluge(c);
    case Pattern::additiveCircles: return drawCircles(c, true, animated, time);
    case Pattern::subtractiveCircles: return drawCircles(c, false, animated, time);
    case Pattern::zonePlate: return drawZonePlate(c, animated, phase);
    case Pattern::bowtie: return drawBowtie(c);
    case Pattern::noise: return drawNoise(c, animated);
    case Pattern::solidBlack: return c.fillAll(rgb(0, 0, 0));
    case Pattern::solidWhite: return c.fillAll(rgb(1, 1, 1));
    case Pattern::solidRed: return c.fillAll(rgb(1, 0, 0));
    case Pattern::solidGreen: return c.fillAll(rgb(0, 1, 0));
    case Pattern::solidBlue: return c.fillAll(rgb(0, 0, 1));
    case Pattern::solidYellow: return c.fillAll(rgb(1, 1, 0));
    // An absent or unparsable colour text falls back to kDefaultSolidColor.
    case Pattern::solidColor: return c.fillAll(parseHexColor(colorText).value_or(kDefaultSolidColor));
    case Pattern::fallbackBars: return drawFallbackBars(c);
    }
}

enum class Overlay { ring, sweep, progress };

// Grid-like patterns get the expanding ring, solid fields the sweeping band, and everything else,
// including fallbackBars, the progress bar.
Overlay overlayFor(Pattern pattern)
{
    switch (pattern) {
    case Pattern::alignmentGrid:
    case Pattern::crosshair:
    case Pattern::safeArea:
    case Pattern::bowtie:
        return Overlay::ring;
    case Pattern::solidBlack:
    case Pattern::solidWhite:
    case Pattern::solidRed:
    case Pattern::solidGreen:
    case Pattern::solidBlue:
    case Pattern::solidYellow:
    case Pattern::solidColor:
        return Overlay::sweep;
    default:
        return Overlay::progress;
    }
}

void drawOverlay(Pattern pattern, const Canvas& c, double phase)
{
    switch (overlayFor(pattern)) {
    case Overlay::ring:
        // The ring fades as it grows: alpha is 1 - phase, and its width is at least 2 units.
        c.setPen(rgb(0, 0.8, 0.95, std::max(1 - phase, 0.0)), std::max(0.006 * c.shortSide(), 2.0));
        // At phase 1 the radius equals the half diagonal, so the ring just reaches the corners.
        c.strokeCircle(c.w / 2, c.h / 2, phase * c.halfDiagonal());
        return;
    case Overlay::sweep: {
        const double bandWidth = 0.15 * c.w;
        // A dark band shows on white, a light one on everything else.
        const QColor color = pattern == Pattern::solidWhite ? rgb(0, 0, 0, 0.12) : rgb(1, 1, 1, 0.15);
        // The band runs from fully off the left edge at phase 0 (x = -bandWidth) to fully off the
        // right at phase 1 (x = w).
        c.fill(phase * (c.w + bandWidth) - bandWidth, 0, bandWidth, c.h, color);
        return;
    }
    case Overlay::progress: {
        const double bandHeight = std::max(0.08 * c.h, 24.0);
        // In y-up space this places the bar near the top. At h = 1080 the band is 86.4 high with a
        // 32.4 margin, so bandY = 961.2.
        const double bandY = c.h - bandHeight - std::max(0.03 * c.h, 10.0);
        c.fill(0, bandY, c.w, bandHeight, rgb(0, 0, 0, 0.85));
        const double blockWidth = std::max(0.06 * c.w, 40.0);
        const double blockHeight = 0.7 * bandHeight;
        // The block slides from x = 0 to w - blockWidth. At 1920 wide it is 115.2 units, and the
        // band is never narrower than 40.
        c.fill(phase * (c.w - blockWidth), bandY + (bandHeight - blockHeight) / 2, blockWidth, blockHeight,
               rgb(1, 1, 1));
        return;
    }
    }
}

// Accepts only upper-case digits; parseHexColor upper-cases its text before calling. Any other
// character gives -1.
int hexDigit(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Qt's raster engine hands every batch of more than about a hundred spans to
// the global thread pool unless it already runs on a thread of that pool.
// A pattern is many small fills, so the hand-offs cost far more than the
// fills themselves (the vertical lines at 1080p: 12 ms through hand-offs,
// about 1 ms inline). Drawing on a pool thread keeps the fills inline; when
// the pool has no free thread the work runs here, as before.
template <typename Work>
void runOutsideParallelFills(Work&& work)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // Already on a pool thread, or no pool: run inline.
    if (pool == nullptr || pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    // The task captures this frame's locals by reference, so the caller must wait on the semaphore
    // before returning.
    QSemaphore finished;
    const bool started = pool->tryStart([&work, &finished] {
        work();
        finished.release();
    });
    // Either branch runs the work exactly once before this function returns.
    if (started)
        finished.acquire();
    else
        work();
}

}  // namespace

// Accepts an optional leading '#' and six (RRGGBB, alpha 255) or eight (RRGGBBAA) hex digits in
// either case. For example, "#ff880080" gives (255, 136, 0, 128). Absent, blank, digit-less or
// other-length text gives nullopt; "#abc" has length 3 and is rejected.
std::optional<QColor> parseHexColor(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString cleaned = text->trimmed().toUpper();
    if (cleaned.isEmpty())
        return std::nullopt;
    // Only one leading '#' is removed; the length rule then counts what is left.
    if (cleaned.startsWith(u'#'))
        cleaned.remove(0, 1);
    // Like a hexadecimal number scanner: blanks skipped, an optional 0X, then
    // the leading hex digits; the length rule below looks at the whole text.
    qsizetype at = 0;
    while (at < cleaned.size() && cleaned[at].isSpace())
        ++at;
    if (QStringView(cleaned).mid(at).startsWith(u"0X") && at + 2 < cleaned.size() && hexDigit(cleaned[at + 2]) >= 0)
        at += 2;
    std::uint64_t value = 0;
    bool scanned = false;
    // Stops at the first non-hex character; the digits so far form the value.
    for (; at < cleaned.size() && hexDigit(cleaned[at]) >= 0; ++at) {
        value = (value << 4) | static_cast<std::uint64_t>(hexDigit(cleaned[at]));
        scanned = true;
    }
    if (!scanned)
        return std::nullopt;
    const auto byteAt = [value](int shift) { return static_cast<int>((value >> shift) & 0xFF); };
    if (cleaned.size() == 6)
        return QColor(byteAt(16), byteAt(8), byteAt(0), 255);
    if (cleaned.size() == 8)
        return QColor(byteAt(24), byteAt(16), byteAt(8), byteAt(0));
    return std::nullopt;
}

void GeneratorPatternRenderer::draw(QStringView name, const std::optional<QString>& colorText, QPainter& painter,
                                    bool animated, QSizeF size, double timeSeconds)
{
    // Written as !(x > 0) so that a NaN size is rejected along with zero and negative sizes.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    // A clock that is not a number would poison every coordinate.
    const double time = std::isfinite(timeSeconds) ? timeSeconds : 0.0;
    // Negative times give a phase in (-1, 0]. The patterns above handle that sign themselves.
    const double phase = std::fmod(time * kPhaseRate, 1.0);  // keeps the sign of the time
    const Pattern pattern = patternNamed(name);

    // The save and restore return the caller's transform, hints, pen, brush and composition mode
    // untouched.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The patterns are laid out with y growing upward from the bottom edge.
    const QTransform baseTransform = painter.worldTransform();
    // Translating then scaling maps a y-up point y to size.height() - y in the caller's space, so
    // y = 0 lands on the bottom edge.
    painter.translate(0, size.height());
    painter.scale(1, -1);
    const Canvas canvas{painter, size.width(), size.height(), baseTransform};
    drawPattern(pattern, colorText, canvas, animated, time, phase);
    // Still pictures (thumbnails, animated = false) get no overlay.
    if (animated)
        drawOverlay(pattern, canvas, phase);
    painter.restore();
}

bool GeneratorPatternRenderer::drawIntoBuffer(QStringView name, const std::optional<QString>& colorText,
                                              PixelBuffer& buffer, bool animated, double timeSeconds)
{
    // Only bgra8 buffers are drawn into; any other format returns false without painting.
    if (buffer.format() != PixelFormat::bgra8)
        return false;
    QImage image = buffer.imageView();
    if (image.isNull())
        return false;
    bool drawn = false;
    // The lambda writes drawn by reference. runOutsideParallelFills returns only after the lambda
    // has run, so reading drawn afterwards is valid.
    runOutsideParallelFills([&] {
        QPainter painter(&image);
        if (!painter.isActive())
            return;
        draw(name, colorText, painter, animated, QSizeF(buffer.width(), buffer.height()), timeSeconds);
        drawn = true;
    });
    // markModified is called only when painting actually happened.
    if (drawn)
        buffer.markModified();
    return drawn;
}

std::shared_ptr<PixelBuffer> GeneratorPatternRenderer::renderNamedPixelBuffer(QStringView name,
                                                                              const std::optional<QString>& colorText,
                                                                              int width, int height, bool animated,
                                                                              double timeSeconds)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto buffer = PixelBuffer::create(width, height, PixelFormat::bgra8);
    // A failed allocation or a failed draw both yield nullptr, and a partly made buffer is
    // dropped.
    if (!buffer || !drawIntoBuffer(name, colorText, *buffer, animated, timeSeconds))
        return nullptr;
    return buffer;
}

std::shared_ptr<PixelBuffer> GeneratorPatternRenderer::renderPixelBuffer(model::GeneratorPatternType type,
                                                                         const std::optional<QString>& colorText,
                                                                         int width, int height, bool animated,
                                                                         double timeSeconds)
{
    // The enum goes through its string form and the same name table. A type whose string is not in
    // kNames renders fallbackBars.
    return renderNamedPixelBuffer(model::toString(type), colorText, width, height, animated, timeSeconds);
}

QImage GeneratorPatternRenderer::thumbnail(model::GeneratorPatternType type, const std::optional<QString>& colorText,
                                           int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // Premultiplied ARGB, cleared to transparent, so a painter that fails to start leaves an empty
    // transparent image rather than garbage.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    runOutsideParallelFills([&] {
        QPainter painter(&image);
        if (painter.isActive())
            draw(model::toString(type), colorText, painter, false, QSizeF(width, height), 0.0);
    });
    return image;
}

}  // namespace tv::media
