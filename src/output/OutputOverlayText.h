#pragma once
// What the overlays over an output window say and draw: the rows of the
// resolution HUD (canvas pushed, target screen, scale mode, colour profile,
// frame rates) and the line pattern of the calibration grid. Pure; any
// thread. The views that draw them come with the interface.

#include <QLineF>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::output {

// A connected screen as the HUD describes it.
struct HudScreen {
    QSizeF sizeInPoints;        // the screen's frame; empty when no screen is connected
    double devicePixelRatio = 1.0;

    friend bool operator==(const HudScreen&, const HudScreen&) = default;
};

// The screen at the selected output's position; the first screen when that
// position is not in the list; an empty description without screens.
[[nodiscard]] HudScreen hudTargetScreen(const QList<HudScreen>& screens, qint64 selectedScreenIndex);

// "3840 x 1080 px".
[[nodiscard]] QString canvasPushText(qint64 width, qint64 height);
// "1512 x 982 pt (3024 x 1964 px)" on a scaled screen, else
// "1920 x 1080 px (Max: 1920 x 1080)".
[[nodiscard]] QString hdmiTargetText(const HudScreen& screen);
// The output's screen fit in capitals ("CUSTOM (1.25x, 1.00x)"); STRETCH
// without an output at `screenIndex` or with a text naming no fit.
[[nodiscard]] QString scaleModeText(const QList<model::CanvasDisplayConfig>& displays,
                                    std::optional<qint64> screenIndex);
// The first output's colour space, "Display P3" without outputs.
[[nodiscard]] QString colorProfileText(const QList<model::CanvasDisplayConfig>& displays);
// "60 Out (60Hz) / 60 Engine"; "--" for a refresh rate not yet reported.
[[nodiscard]] QString frameRateText(double outputFps, qint64 refreshRateHz, double engineFps);

// The calibration grid for an area of `width` x `height` (origin top
// left): the 7 inner verticals of an 8-column grid, the 5 inner horizontals
// of a 6-row grid, then the two diagonals.
[[nodiscard]] QList<QLineF> gridPath(double width, double height);

}  // namespace tv::output
