#pragma once
// ProjectOutputLayout: the decisions behind the program output windows,
// as plain functions: which window each output gets and where, the
// preview grid, titles, labels, window levels, colour spaces, the default
// windowed frame, the 16:9 resize rule and the published resolution text.
//
// Rectangles named "bottom-left" are in the placement plane of the grid
// rules: origin at the bottom-left of the primary screen, y up (points).
// Qt places windows top-left, y down: bottomLeftToTopLeft converts
// between the two (the conversion is its own inverse). Plain functions;
// any thread.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::output {

namespace ProjectOutputLayout {

inline constexpr double kGridMargin = 10.0;        // points between and around preview windows
inline constexpr double kGridShareOfWidth = 0.45;  // of the visible frame's width
inline constexpr double kGridMaximumWidth = 360.0;  // points per preview window
inline constexpr double kSixteenByNine = 9.0 / 16.0;
inline constexpr double kTitleBarHeight = 22.0;  // points
inline constexpr double kWindowedShareOfWidth = 0.85;
inline constexpr double kWindowedShareOfHeight = 0.8;
inline constexpr double kWindowedMaximumWidth = 1180.0;
inline constexpr double kWindowedMaximumHeight = 680.0;
inline constexpr double kMinimumPreviewHeight = 240.0;  // points of content
inline constexpr QSizeF kMinimumWindowedSize{240.0, 135.0};
inline constexpr QSizeF kMaximumWindowedSize{4096.0, 4096.0};
inline constexpr char kDefaultResolution[] = "1920x1080";
inline constexpr char kSdiStartReason[] = "DeckLink SDI & Pro Video Playout Stream Active";

// Window levels: above everything for full-screen outputs, floating for
// previews kept on top, normal otherwise.
enum class WindowLevel { normal = 0, floating = 3, screenSaver = 1000 };

enum class WindowKind { none, fullScreen, preview };

enum class ColorSpace { displayP3, sRGB, bt2020, linearSRGB, screen };

struct PreviewGrid {
    int columns = 1;
    int rows = 1;
    double width = 0;   // content, points
    double height = 0;  // content, points
    double left = 0;    // x0
    double top = 0;     // yTop, bottom-left plane

    // The content rectangle of output `index` (bottom-left plane).
    [[nodiscard]] QRectF cell(qsizetype index) const;
};

// The grid for `count` outputs in the primary screen's visible frame
// (bottom-left plane).
[[nodiscard]] PreviewGrid previewGrid(qsizetype count, const QRectF& visibleFrame);

// A rectangle moved between the bottom-left and the top-left planes of a
// primary screen `primaryHeight` points high.
[[nodiscard]] QRectF bottomLeftToTopLeft(const QRectF& rect, double primaryHeight);

// What output gets: a virtual output a preview; a bound screen that is
// connected a full-screen window when there are two screens or more, else
// a preview; no bound screen nothing on several screens, else a preview.
[[nodiscard]] WindowKind windowKind(bool isVirtual, bool boundScreenFound, qsizetype screenCount);

// The single-output layout (no canvas outputs): the screen index to use
// (none: no screen at all) and whether the window is full-screen. A
// negative or too large selection falls back to the second screen (full
// screen) or the first (windowed).
struct SingleOutputPlacement {
    std::optional<qsizetype> screenIndex;
    bool fullScreen = false;
};
[[nodiscard]] SingleOutputPlacement singleOutputPlacement(qint64 selectedScreenIndex, qsizetype screenCount);

// The windowed frame on a screen: at most 1180 x 680 points, 85 % x 80 %
// of the screen, centred on it (any plane).
[[nodiscard]] QRectF defaultWindowedFrame(const QRectF& screenFrame);

// The label and resolution of output `index`; "OUT <index + 1>" and
// "1920x1080" when the index names no output.
struct OutputLabel {
    QString label;
    QString resolution;
};
[[nodiscard]] OutputLabel outputLabel(const QList<model::CanvasDisplayConfig>& displays, qint64 index);
[[nodiscard]] QString windowTitle(const OutputLabel& label, bool fullScreen);

[[nodiscard]] WindowLevel windowLevel(bool fullScreen, bool alwaysOnTop);
// The level every open window gets when always-on-top changes.
[[nodiscard]] WindowLevel alwaysOnTopLevel(qsizetype screenCount, bool alwaysOnTop);

// The colour space named by an output's text, by case-sensitive keyword
// groups in order; `screen` when none matches (the caller then takes the
// screen's own space, else colorSpaceWithoutScreen).
[[nodiscard]] ColorSpace colorSpaceFor(const QString& text);
[[nodiscard]] ColorSpace colorSpaceWithoutScreen(bool enable10BitRendering);
[[nodiscard]] ColorSpace colorSpaceForDepth(bool isWideGamut);
[[nodiscard]] QString toString(ColorSpace space);

// The new frame size of a preview window dragged to `proposed`: content
// 16:9 and at least 240 points high; `chrome` is frame minus content.
[[nodiscard]] QSizeF constrainedPreviewFrameSize(const QSizeF& proposed, const QSizeF& chrome);

// "<pw>x<ph>": the content size times the pixel ratio, truncated.
[[nodiscard]] QString resolutionText(const QSizeF& contentSize, double devicePixelRatio);

}  // namespace ProjectOutputLayout

}  // namespace tv::output
