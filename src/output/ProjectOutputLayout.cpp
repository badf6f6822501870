/*
 * Decides where and how the program output windows appear, as stateless functions that share only
 * the header's constants. previewGrid sizes and anchors a grid of preview cells in the primary
 * screen's bottom-left plane. cell yields each content rectangle, and bottomLeftToTopLeft turns it
 * into a rectangle Qt can place. The other functions pick the window kind, the single-output
 * screen, titles, levels and colour spaces, the 16:9 drag rule and the published resolution text.
 */
#include "output/ProjectOutputLayout.h"

#include "model/CanvasDisplayConfig.h"

#include <algorithm>
#include <cmath>

namespace tv::output::ProjectOutputLayout {

// Cells fill row by row, left to right, each row one full pitch (content, margin and title bar)
// below the last; y is the cell's bottom edge because y grows upward. Example: columns 2, width
// 360, height 202.5, left 20, top 800: index 3 is column 1, row 1, so x = 20 + 370 = 390 and y =
// 800 - 234.5 * 2 = 331.
QRectF PreviewGrid::cell(qsizetype index) const
{
    const double columnPitch = width + kGridMargin;
    const double rowPitch = height + kGridMargin + kTitleBarHeight;
    const auto column = static_cast<double>(index % columns);
    const auto row = static_cast<double>(index / columns);
    return {left + columnPitch * column, top - rowPitch * (row + 1), width, height};
}

// A count of zero is treated as one, so columns and rows are never zero. Up to two outputs get one
// column each, three or four a 2x2 grid, more four columns. Example: three outputs on a 1920-wide
// frame give 2 columns and 2 rows; width is min((864 - 10) / 2, 360) = 360 and height 202.5.
PreviewGrid previewGrid(qsizetype count, const QRectF& visibleFrame)
{
    PreviewGrid grid;
    const qsizetype n = std::max<qsizetype>(count, 1);
    grid.columns = n <= 2 ? static_cast<int>(n) : (n <= 4 ? 2 : 4);
    grid.rows = static_cast<int>((n + grid.columns - 1) / grid.columns);
    grid.width = std::min((visibleFrame.width() * kGridShareOfWidth - kGridMargin) / grid.columns, kGridMaximumWidth);
    grid.height = grid.width * kSixteenByNine;
    const double rowPitch = grid.height + kGridMargin + kTitleBarHeight;
    const double gridHeight = rowPitch * grid.rows;
    // visibleFrame's "top" in the bottom-left plane is its maximum y.
    const double minX = visibleFrame.left();
    const double maxX = visibleFrame.right();
    const double minY = visibleFrame.top();
    const double maxY = visibleFrame.bottom();
    // Pushes the grid against the frame's right edge, but never left of its left margin. Example:
    // frame 0..1920 with two 360-wide columns gives max(10, 1920 - 750) + 10 = 1180.
    grid.left = std::max(minX + kGridMargin, maxX - ((grid.width + kGridMargin) * grid.columns + kGridMargin))
                + kGridMargin;
    // The grid rises from the frame's bottom just far enough for its rows, capped one margin below
    // the frame's top. Example: frame 0..1050 with two rows of 234.5 gives top 469, so the lower
    // row sits at y 0.
    grid.top = std::min(minY + gridHeight, maxY - kGridMargin);
    return grid;
}

// Flipping y about the primary height twice restores it, so the same formula maps both ways.
// Example: y 0, height 202.5 on a 1080-high primary becomes y 877.5.
QRectF bottomLeftToTopLeft(const QRectF& rect, double primaryHeight)
{
    return {rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

// An unconnected bound screen gives no window at all when there are several screens, but a preview
// on a single screen.
WindowKind windowKind(bool isVirtual, bool boundScreenFound, qsizetype screenCount)
{
    if (isVirtual)
        return WindowKind::preview;
    if (boundScreenFound)
        return screenCount >= 2 ? WindowKind::fullScreen : WindowKind::preview;
    return screenCount >= 2 ? WindowKind::none : WindowKind::preview;
}

// A valid selection is full screen only when it is not the first screen. Example: selection 5 with
// 3 screens falls back to screen 1, full screen; selection -1 with one screen gives screen 0,
// windowed.
SingleOutputPlacement singleOutputPlacement(qint64 selectedScreenIndex, qsizetype screenCount)
{
    if (screenCount <= 0)
        return {};
    if (selectedScreenIndex >= 0 && selectedScreenIndex < screenCount)
        return {static_cast<qsizetype>(selectedScreenIndex), selectedScreenIndex >= 1};
    if (screenCount >= 2)
        return {1, true};
    return {0, false};
}

// Example: a 1920x1080 frame at the origin gives min(1632, 1180) x min(864, 680) = 1180 x 680, at
// (370, 200).
QRectF defaultWindowedFrame(const QRectF& screenFrame)
{
    const double width = std::min(screenFrame.width() * kWindowedShareOfWidth, kWindowedMaximumWidth);
    const double height = std::min(screenFrame.height() * kWindowedShareOfHeight, kWindowedMaximumHeight);
    const QPointF centre = screenFrame.center();
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

// Example: index 2 with two outputs names none and gives "OUT 3" with the default resolution.
OutputLabel outputLabel(const QList<model::CanvasDisplayConfig>& displays, qint64 index)
{
    if (index >= 0 && index < displays.size()) {
        const model::CanvasDisplayConfig& display = displays[static_cast<qsizetype>(index)];
        return {display.roleLabel, display.resolution};
    }
    return {QStringLiteral("OUT ") + QString::number(index + 1), QString::fromLatin1(kDefaultResolution)};
}

QString windowTitle(const OutputLabel& label, bool fullScreen)
{
    if (fullScreen)
        return QStringLiteral("Tessaro Vanta - [") + label.label + QStringLiteral("] Live Program Output");
    return QStringLiteral("Tessaro Vanta - [") + label.label + QStringLiteral("] Virtual Output Preview (")
           + label.resolution + QStringLiteral(")");
}

WindowLevel windowLevel(bool fullScreen, bool alwaysOnTop)
{
    if (fullScreen)
        return WindowLevel::screenSaver;
    return alwaysOnTop ? WindowLevel::floating : WindowLevel::normal;
}

// Depends on the screen count, not on the window: with two or more screens the result is the
// screen-saver level, whatever alwaysOnTop says.
WindowLevel alwaysOnTopLevel(qsizetype screenCount, bool alwaysOnTop)
{
    if (screenCount >= 2)
        return WindowLevel::screenSaver;
    return alwaysOnTop ? WindowLevel::floating : WindowLevel::normal;
}

// The groups overlap, so their order decides: "P3" is tested first, so "Rec.2020 P3" gives
// displayP3. Matching is case-sensitive, so "hdr" falls through to screen.
ColorSpace colorSpaceFor(const QString& text)
{
    const auto any = [&text](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&text](const char* word) { return text.contains(QLatin1String(word)); });
    };
    if (any({"Display P3", "DCI-P3", "P3"}))
        return ColorSpace::displayP3;
    if (any({"sRGB", "Rec. 709", "709"}))
        return ColorSpace::sRGB;
    if (any({"Rec.2020", "2020", "HDR"}))
        return ColorSpace::bt2020;
    if (any({"Linear"}))
        return ColorSpace::linearSRGB;
    return ColorSpace::screen;
}

ColorSpace colorSpaceWithoutScreen(bool enable10BitRendering)
{
    return enable10BitRendering ? ColorSpace::displayP3 : ColorSpace::sRGB;
}

ColorSpace colorSpaceForDepth(bool isWideGamut)
{
    return isWideGamut ? ColorSpace::displayP3 : ColorSpace::sRGB;
}

QString toString(ColorSpace space)
{
    switch (space) {
    case ColorSpace::displayP3: return QStringLiteral("displayP3");
    case ColorSpace::sRGB: return QStringLiteral("sRGB");
    case ColorSpace::bt2020: return QStringLiteral("bt2020");
    case ColorSpace::linearSRGB: return QStringLiteral("linearSRGB");
    case ColorSpace::screen: return QStringLiteral("screen");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("screen");
}

// The width follows from the height alone, so the proposed width is ignored. Example: chrome 0x28
// and proposed height 200 give height max(200, 268) = 268, content 240 high and width 240 * 16 / 9
// = 426.67.
QSizeF constrainedPreviewFrameSize(const QSizeF& proposed, const QSizeF& chrome)
{
    const double height = std::max(proposed.height(), chrome.height() + kMinimumPreviewHeight);
    const double width = chrome.width() + (height - chrome.height()) * 16.0 / 9.0;
    return {width, height};
}

// Each side is truncated, and a non-finite or non-positive result becomes 0. Example: 1280x720
// points at ratio 1.5 give "1920x1080"; a NaN ratio gives "0x0".
QString resolutionText(const QSizeF& contentSize, double devicePixelRatio)
{
    const auto pixels = [devicePixelRatio](double points) {
        const double value = std::trunc(points * devicePixelRatio);
        return std::isfinite(value) && value > 0 ? static_cast<qint64>(value) : qint64{0};
    };
    return QString::number(pixels(contentSize.width())) + QLatin1Char('x') + QString::number(pixels(contentSize.height()));
}

}  // namespace tv::output::ProjectOutputLayout
