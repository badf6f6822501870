/*
 * Hands out pattern pictures, routing "Monoscope" to the card and every other name to the
 * generator renderer. For a static pattern, image looks in the cache under the lock, draws outside
 * it, then locks again to store the result. Between those two locks, two callers missing the same
 * key can both draw it; the later insert replaces the earlier one under that key. forPass uses
 * image to get one picture, or two during the Random dissolve.
 */
#include "devices/TestPatternImages.h"

#include "media/GeneratorPatternRenderer.h"
#include "media/PixelBuffer.h"
#include "platform/SteadySeconds.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tv::devices {

// An empty clock falls back to the steady clock, so clock_ is never empty when image calls it.
TestPatternImages::TestPatternImages(Clock clock) : clock_(clock ? std::move(clock) : Clock(&platform::steadySeconds)) {}

QString TestPatternImages::cacheKey(const QString& name, int width, int height)
{
    return QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(height);
}

bool TestPatternImages::randomDissolveInProgress(const PatternSelection& selection, double now)
{
    return selection.selected == QLatin1String(kRandom) && now - selection.randomSwitchTime < kRandomDissolveSeconds;
}

std::shared_ptr<const media::PixelBuffer> TestPatternImages::image(const QString& name, int width, int height,
                                                                   bool animate, const QString& cardText)
{
    if (width < 1 || height < 1)
        return nullptr;
    // The card is static whatever the animate flag says.
    if (name == QLatin1String(kMonoscope))
        return card_.image(width, height, cardText);
    // Animated calls still build the key but skip the lookup, since their picture changes with the
    // clock.
    const QString key = cacheKey(name, width, height);
    if (!animate) {
        std::lock_guard guard(lock_);
        if (const auto found = cache_.constFind(key); found != cache_.constEnd())
            return *found;
    }
    std::shared_ptr<const media::PixelBuffer> drawn =
        media::GeneratorPatternRenderer::renderNamedPixelBuffer(name, std::nullopt, width, height, animate, clock_());
    // A failed draw returns nullptr uncached, so the next call draws again; animated pictures are
    // returned and never stored.
    if (!drawn || animate)
        return drawn;
    std::lock_guard guard(lock_);
    // With 16 pictures kept, the next insert first empties the whole cache, leaving 1 entry
    // afterwards.
    if (cache_.size() >= kCacheCapacity)
        cache_.clear();
    cache_.insert(key, drawn);
    return drawn;
}

PatternPassImages TestPatternImages::forPass(const PatternSelection& selection, int width, int height, double now)
{
    PatternPassImages pass;
    if (selection.selected != QLatin1String(kRandom)) {
        pass.current = image(selection.selected, width, height, selection.animate, selection.cardText);
        return pass;
    }
    // Example: switch at 10.0 s, now 10.4 s gives 0.4; a now before the switch clamps to 0, and
    // 11.0 s or later gives 1.
    const double progress =
        std::clamp((now - selection.randomSwitchTime) / kRandomDissolveSeconds, 0.0, 1.0);
    pass.current = image(selection.currentRandom, width, height, selection.animate, selection.cardText);
    // At progress 1 the previous picture stays null and isRandomTransition stays false.
    if (progress < 1.0) {
        pass.previous = image(selection.previousRandom, width, height, selection.animate, selection.cardText);
        pass.isRandomTransition = true;
        pass.progress = progress;
    }
    return pass;
}

int TestPatternImages::cachedCount() const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(cache_.size());
}

}  // namespace tv::devices
