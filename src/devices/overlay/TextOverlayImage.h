#pragma once
// TextOverlayImage: the transparent picture laid over the program carrying
// the cue-times line (a band near the top) and the subtitle line (a band
// near the bottom): yellow text on black at alpha 0.85, padded with two
// spaces each side, centred across. A line wider than the frame runs off
// both edges alike. One overlay is cached, keyed by flags, texts and size.
//
// Threads: any. The overlay is drawn on the caller's thread (the master
// render queue) and never waits for the main thread, so a busy main thread
// does not hold up the outputs; the lock guards only the cache.
// Returned pictures are shared and must not be written.

#include "devices/overlay/TextOverlayRequest.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

class TextOverlayImage {
public:
    // Background behind each line: black at this alpha.
    static constexpr double kBandAlpha = 0.85;

    // "true_00:12:07_false_Subtitles_1920_1080".
    [[nodiscard]] static QString cacheKey(const TextOverlayRequest& request);

    // Bold, max(0.05 H, 24) points.
    [[nodiscard]] static QFont cueTimesFont(int height);
    // Semibold, max(0.045 H, 22) points.
    [[nodiscard]] static QFont subtitlesFont(int height);
    // Where the band of each line lies (pixels, y down): the padded text's
    // advance by the font's line height. None when the line is not shown.
    [[nodiscard]] static std::optional<QRectF> cueTimesBand(const TextOverlayRequest& request);
    [[nodiscard]] static std::optional<QRectF> subtitlesBand(const TextOverlayRequest& request);

    // A newly drawn overlay (BGRA8, premultiplied, clear where no band
    // lies); nullptr for a side below 1 or above the buffers' limit.
    [[nodiscard]] static std::shared_ptr<media::PixelBuffer> draw(const TextOverlayRequest& request);

    // The cached overlay for an equal request, else a new one, cached.
    [[nodiscard]] std::shared_ptr<const media::PixelBuffer> image(const TextOverlayRequest& request);

private:
    std::mutex lock_;
    QString cachedKey_;                                 // guarded by lock_
    std::shared_ptr<const media::PixelBuffer> cached_;  // guarded by lock_
};

}  // namespace tv::devices
