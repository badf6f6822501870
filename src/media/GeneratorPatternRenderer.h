#pragma once
// GeneratorPatternRenderer: draws calibration and test patterns (bars,
// grids, ramps, circles, zone plate, noise, solids) procedurally at any size,
// optionally animated by a clock time, into a QPainter, a BGRA8 PixelBuffer
// or a thumbnail image.
//
// Patterns are chosen by name: the raw values of GeneratorPatternType plus
// the test-card names of the output picker ("SMPTE", "ZonePlate", ...).
// Names compare exactly; an unknown name draws plain 100 % bars.
//
// Threads: any. Every call is a pure function of its arguments except the
// animated noise pattern, which draws from the global random generator.

#include "media/PixelBuffer.h"
#include "model/GeneratorPatternType.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QPainter;

namespace tv::media {

// "#RRGGBB" or "RRGGBBAA" (blanks around it ignored, any case) as a colour;
// nothing for an absent, empty or malformed text.
[[nodiscard]] std::optional<QColor> parseHexColor(const std::optional<QString>& text);

class GeneratorPatternRenderer {
public:
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;

    // Draws pattern `name` into the rectangle (0, 0, size) of the painter's
    // user space (y down, as QPainter's is), then, when `animated`, the
    // moving overlay for `timeSeconds`. The painter's state is restored.
    // `colorText` is read by "solid_color" only.
    static void draw(QStringView name, const std::optional<QString>& colorText, QPainter& painter, bool animated,
                     QSizeF size, double timeSeconds);

    // A new BGRA8 buffer of width x height holding the pattern; nullptr for a
    // non-positive or oversized side or when memory cannot be had.
    [[nodiscard]] static std::shared_ptr<PixelBuffer> renderPixelBuffer(model::GeneratorPatternType type,
                                                                        const std::optional<QString>& colorText,
                                                                        int width, int height, bool animated,
                                                                        double timeSeconds);
    [[nodiscard]] static std::shared_ptr<PixelBuffer> renderNamedPixelBuffer(QStringView name,
                                                                             const std::optional<QString>& colorText,
                                                                             int width, int height, bool animated,
                                                                             double timeSeconds);

    // Redraws an existing BGRA8 buffer (from a pool, say) in place and marks
    // it modified. Returns false, drawing nothing, for any other format.
    static bool drawIntoBuffer(QStringView name, const std::optional<QString>& colorText, PixelBuffer& buffer,
                               bool animated, double timeSeconds);

    // A still preview of width x height (not animated, time 0); a null image
    // for a non-positive side.
    [[nodiscard]] static QImage thumbnail(model::GeneratorPatternType type, const std::optional<QString>& colorText,
                                          int width, int height);
};

}  // namespace tv::media
