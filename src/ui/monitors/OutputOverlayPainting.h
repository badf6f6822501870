#pragma once
// The calibration grid and the resolution HUD as the program monitor and
// the output windows draw them: what they show, read from the interface
// state and the routing, and the painting itself in an area of content
// coordinates (origin top left, unturned). Main thread.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace tv::ui {

struct PanelServices;

namespace output_overlay {

// The HUD's row values, as they read.
struct HudRows {
    QString canvasPush;
    QString hdmiTarget;
    QString scaleMode;
    QString colorProfile;
    QString frameRate;

    friend bool operator==(const HudRows&, const HudRows&) = default;
};

struct Content {
    bool showsGrid = false;
    bool showsHud = false;
    HudRows rows;  // empty while the HUD is off

    [[nodiscard]] bool isEmpty() const { return !showsGrid && !showsHud; }
    friend bool operator==(const Content&, const Content&) = default;
};

// The flags and, with the HUD on, its rows as they are now; the scale mode
// is that of the output at `outputIndex` (STRETCH for none: the program
// monitor's).
[[nodiscard]] Content currentContent(const PanelServices& services, std::optional<qint64> outputIndex = std::nullopt);

// The HUD's card and its close button, in content coordinates.
[[nodiscard]] QRectF hudCard();
[[nodiscard]] QRectF hudCloseRect();

// Grid and HUD over `area` (content coordinates) in the painter's frame.
void paint(QPainter& painter, QSizeF area, const Content& content);

// A transparent image of `pixelSize` at `devicePixelRatio` with the
// content painted unturned; a null image when it shows nothing.
[[nodiscard]] QImage render(QSize pixelSize, qreal devicePixelRatio, const Content& content);

}  // namespace output_overlay
}  // namespace tv::ui
