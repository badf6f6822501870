#pragma once
// TestPatternImages: the picture of a named test pattern at the render size,
// as the master frame lays it in place of the program: "Monoscope" is the
// line-up card (MonoscopeCard, cached there); every other name is drawn by
// the generator patterns into a BGRA8 buffer. Static patterns are cached by
// name and size, at most 16 at once (the seventeenth empties the cache);
// animated ones are drawn afresh on every call and never kept.
//
// Also the choice of pattern pictures for one render pass, with the
// "Random" rotation's one-second dissolve from the previous pattern to the
// current one.
//
// Threads: any; the master render queue calls it. Drawing runs on the
// caller's thread outside the lock; the lock guards only the caches.
// Returned pictures are shared and must not be written.

#include "devices/MonoscopeCard.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

// What the interface state says about the pattern overlay, as copied into
// the render snapshot.
struct PatternSelection {
    QString selected;             // "Random", "Monoscope", "ColorBars", ...
    QString currentRandom;        // the rotation's pattern now
    QString previousRandom;       // the one before it
    double randomSwitchTime = 0;  // media-clock seconds of the last switch
    bool animate = false;
    QString cardText;             // the test card's lower caption
};

// The pattern pictures of one pass: the current one, and during a
// rotation's dissolve the previous one with the dissolve's progress (0 ... 1).
struct PatternPassImages {
    std::shared_ptr<const media::PixelBuffer> previous;
    std::shared_ptr<const media::PixelBuffer> current;
    bool isRandomTransition = false;
    double progress = 0;
};

class TestPatternImages {
public:
    // Media-clock seconds: the time animated patterns are drawn at.
    using Clock = std::function<double()>;

    static constexpr char kMonoscope[] = "Monoscope";
    static constexpr char kRandom[] = "Random";
    // Distinct static pattern pictures kept at once.
    static constexpr int kCacheCapacity = 16;
    // The rotation's dissolve from one pattern to the next, seconds.
    static constexpr double kRandomDissolveSeconds = 1.0;

    // `clock` defaults to the steady clock in seconds.
    explicit TestPatternImages(Clock clock = {});

    // "ColorBars_1920_1080".
    [[nodiscard]] static QString cacheKey(const QString& name, int width, int height);
    // Whether the "Random" rotation is inside its dissolve at `now`.
    [[nodiscard]] static bool randomDissolveInProgress(const PatternSelection& selection, double now);

    // The pattern's picture; nullptr for a side below 1 or when it cannot
    // be drawn. `cardText` is the test card's caption (Monoscope only).
    [[nodiscard]] std::shared_ptr<const media::PixelBuffer> image(const QString& name, int width, int height,
                                                                  bool animate, const QString& cardText);

    // The pictures for a pass at `now` (media-clock seconds): for "Random",
    // both patterns of the rotation while its dissolve runs, then only the
    // current one; for any other name, that pattern.
    [[nodiscard]] PatternPassImages forPass(const PatternSelection& selection, int width, int height, double now);

    // Static pictures cached now.
    [[nodiscard]] int cachedCount() const;

private:
    Clock clock_;
    MonoscopeCard card_;
    mutable std::mutex lock_;
    QHash<QString, std::shared_ptr<const media::PixelBuffer>> cache_;  // guarded by lock_
};

}  // namespace tv::devices
