#pragma once
// MonoscopeCard: the "Monoscope" line-up card (grey field with a grid,
// corner marks, a dark centre circle with a clock-face scale, colour and
// grey strips, side panels with bars and line gratings, two caption boxes)
// drawn at any size, and a one-entry cache of the last card drawn.
//
// Card coordinates are pixels, origin top left, y down; one point is one
// pixel. The card is a BGRA8 pixel buffer (premultiplied, opaque).
//
// Threads: draw() any thread (the master render queue calls it); image()
// any thread: the cache is read and written under a short lock and the card
// is drawn outside it. A returned card is shared and must not be written.

#include <QString>

#include <memory>
#include <mutex>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

// Where the card's parts go for a width x height card (pixels).
struct MonoscopeGeometry {
    double width = 0;
    double height = 0;
    double centreX = 0;
    double centreY = 0;
    double radius = 0;           // R = 0.42 H
    double cornerArm = 0;        // L = 0.09 min(W, H)
    double cornerLineWidth = 0;  // max(0.005 H, 2)
    double circleLineWidth = 0;  // max(0.006 H, 3)
    double panelTop = 0;         // cy - 0.55 R
    double panelRowHeight = 0;   // 0.55 R
    double leftPanelX = 0;
    double leftPanelWidth = 0;   // max(cx - R - L/2 - 12, 10)
    double rightPanelX = 0;
    double rightPanelWidth = 0;  // max(W - L/2 - xr, 10)
    double labelPointSize = 0;   // clock numerals, max(0.065 R, 10)
    double captionPointSize = 0; // max(0.07 R, 12)

    // A panel narrower than this is left out.
    static constexpr double kMinimumDrawnPanelWidth = 20.0;
    [[nodiscard]] bool drawsLeftPanel() const { return leftPanelWidth > kMinimumDrawnPanelWidth; }
    [[nodiscard]] bool drawsRightPanel() const { return rightPanelWidth > kMinimumDrawnPanelWidth; }

    [[nodiscard]] static MonoscopeGeometry of(int width, int height);
};

class MonoscopeCard {
public:
    static constexpr char kTitle[] = "TESSARO VANTA";
    // Written in the lower caption box when the caption given is empty.
    static constexpr char kDefaultCaption[] = "MONOSCOPE PM5544";

    // "1920_1080_MONOSCOPE PM5544": width, height and the caption as given.
    [[nodiscard]] static QString cacheKey(int width, int height, const QString& caption);
    // The clock numeral of tick k (0 ... 59) when it is a major tick: 12
    // for tick 0, k / 5 otherwise; 0 for minor ticks.
    [[nodiscard]] static int clockLabel(int tick);

    // A newly drawn card; nullptr for a side below 1 or above the pixel
    // buffers' limit, or when memory cannot be had.
    [[nodiscard]] static std::shared_ptr<media::PixelBuffer> draw(int width, int height, const QString& caption);

    // The cached card when the key matches, else a new one drawn and cached
    // (a failed drawing caches nothing).
    [[nodiscard]] std::shared_ptr<const media::PixelBuffer> image(int width, int height, const QString& caption);

private:
    std::mutex lock_;
    QString cachedKey_;                                  // guarded by lock_
    std::shared_ptr<const media::PixelBuffer> cached_;   // guarded by lock_
};

}  // namespace tv::devices
