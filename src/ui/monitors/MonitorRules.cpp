/*
 * Stateless helpers for the monitor panels. They give stereo meter levels from a test tone, a
 * clip's stored envelope or a composition's active layers, and they step a meter channel's level
 * and peak hold once per tick. They also decide how each meter segment looks and whether the
 * limiter badge shows, handle selection and presses in the transition column, hit-test a circular
 * button and format hours:minutes:seconds. Callers keep each MeterChannel themselves and pass it
 * back into meterStep every tick.
 */
#include "ui/monitors/MonitorRules.h"

#include "model/AudioChannelMatrix.h"
#include "model/CompositionTimeline.h"
#include "model/KeyframeProperty.h"
#include "model/PlaylistItem.h"

#include <QPointF>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::monitor_rules {

namespace {

// Levels that fall below this become exactly 0, so a release ends at silence.
constexpr double kLevelSnapToZero = 0.002;
constexpr double kAttack = 0.8;   // share of the gap closed per tick while rising
constexpr double kRelease = 0.3;  // while falling
// A peak mark is drawn only for peaks above this.
constexpr double kPeakMarkThreshold = 0.01;
// The badge shows only when gain reduction goes below −0.1 dB.
constexpr double kLimiterThresholdDB = -0.1;
// Floor for a clip's length, which keeps t / clipLength and the loop's fmod away from zero.
constexpr double kMinimumClipLength = 0.1;  // seconds
constexpr double kAbsentDuration = 10;      // seconds, for a source without a duration
constexpr int kPlaceholderPoints = 80;
constexpr double kCutThreshold = 0.01;  // seconds: at or below counts as a cut
// Duration that pressStyle writes when the current duration counts as a cut.
constexpr double kDefaultStyleDuration = 1.0;

double clamp01(double value)
{
    if (!(value > 0))  // also NaN
        return 0;
    return std::min(value, 1.0);
}

Levels envelopeAt(const std::vector<float>& left, const std::vector<float>& right, std::optional<std::size_t> index)
{
    // A missing or out-of-range index gives default Levels. A right envelope shorter than the left
    // reuses the left value.
    if (!index || *index >= left.size())
        return {};
    const double l = left[*index];
    return {l, *index < right.size() ? static_cast<double>(right[*index]) : l};
}

// The overview point for a fraction of the clip; none for an empty overview.
std::optional<double> overviewAt(const std::vector<float>& values, double fraction)
{
    if (values.empty())
        return std::nullopt;
    // For example, with 80 values, fraction 0.5 gives index 40, and fraction 1 gives 80, which is
    // clamped to 79.
    const double scaled = clamp01(fraction) * static_cast<double>(values.size());
    const auto n = std::min(values.size() - 1, static_cast<std::size_t>(scaled));
    return values[n];
}

Levels layerSample(const model::Layer& layer, double t, double position, double clipLength,
                   const WaveformCache& cache)
{
    const model::PlaylistItem& source = layer.source;
    // Sources are tried in order: the item's own envelope, cached envelopes, cached overview
    // samples, then a synthetic envelope seeded by the layer id. Position is already in samples,
    // so the rate passed here is 1.
    const std::optional<std::size_t> index = envelopeIndex(1.0, position);
    if (!source.audioEnvelopeLeft.empty())
        return envelopeAt(source.audioEnvelopeLeft, source.audioEnvelopeRight, index);
    if (cache.envelopes) {
        if (const auto envelopes = cache.envelopes(source.url))
            return envelopeAt(envelopes->left, envelopes->right, index);
    }
    const double fraction = t / clipLength;
    if (cache.samples) {
        if (const auto value = overviewAt(cache.samples(source.url), fraction))
            return {*value, *value};
    }
    const std::vector<float> placeholder =
        audio::AudioWaveformLoader::syntheticEnvelope(kPlaceholderPoints, audio::AudioWaveformLoader::seedFor(layer.id));
    const double value = overviewAt(placeholder, fraction).value_or(0);
    return {value, value};
}

// Outputs 1 and 2 of the matrix mix of a stereo pair (the meter's two
// sides), as AudioChannelMatrix::mixLevels gives them, without mixing the
// outputs the meter does not show.
Levels routedToMeter(const model::AudioChannelMatrix& matrix, double left, double right)
{
    // Matrix channels are 1-based. Gains at or below kSilentGain add nothing. With gain 1 on (1,1)
    // and (2,2) and 0 elsewhere, the output equals the input.
    const qint64 outputs = std::clamp<qint64>(matrix.outputCount, 0, model::AudioChannelMatrix::kMaxChannelCount);
    const qint64 inputs = std::min<qint64>(matrix.inputCount, 2);
    const double in[2] = {left, right};
    double out[2] = {0, 0};
    for (qint64 o = 0; o < std::min<qint64>(outputs, 2); ++o) {
        for (qint64 i = 0; i < inputs; ++i) {
            const double g = matrix.gain(i + 1, o + 1);
            if (g > model::AudioChannelMatrix::kSilentGain)
                out[o] += in[i] * g;
        }
    }
    return {out[0], out[1]};
}

bool carriesSound(model::MediaType type)
{
    return type == model::MediaType::video || type == model::MediaType::audio || type == model::MediaType::composition;
}

bool isTrackAudioMuted(const model::CompositionTimeline& timeline, const QUuid& layerId)
{
    // A layer found in no track counts as not muted.
    for (const model::CompositionTrack& track : timeline.tracks) {
        for (const model::Layer& layer : track.layers) {
            if (layer.id == layerId)
                return track.isAudioMuted;
        }
    }
    return false;
}

}  // namespace

Levels clamped(Levels levels) { return {clamp01(levels.left), clamp01(levels.right)}; }

double toneLevel(double levelDB)
{
    // These are exact comparisons: only these four dB values map to a level, and any other gives
    // 0.
    if (levelDB == -6)
        return 18 / kLevelToRowFactor;
    if (levelDB == -12)
        return 14 / kLevelToRowFactor;
    if (levelDB == -18)
        return 11.5 / kLevelToRowFactor;
    if (levelDB == -20)
        return 10.66 / kLevelToRowFactor;
    return 0;
}

Levels toneLevels(double levelDB, const QString& channel, std::int64_t wallClockSeconds)
{
    const double level = toneLevel(levelDB);
    if (channel == QLatin1String("Left"))
        return {level, 0};
    if (channel == QLatin1String("Right"))
        return {0, level};
    // Even seconds light the left side and odd seconds the right. Any other channel name lights
    // both sides.
    if (channel == QLatin1String("Alternating"))
        return wallClockSeconds % 2 == 0 ? Levels{level, 0} : Levels{0, level};
    return {level, level};
}

std::optional<std::size_t> envelopeIndex(double samplesPerSecond, double seconds)
{
    // For example, 48000 samples/s × 1.5 s gives index 72000. NaN, infinities, negatives and
    // values of 2^53 or more give no index.
    const double position = std::trunc(samplesPerSecond * seconds);
    // The largest index a double converts to exactly and a vector could hold.
    constexpr double kLargest = 9007199254740992.0;  // 2^53
    if (!std::isfinite(position) || position < 0 || position >= kLargest)
        return std::nullopt;
    return static_cast<std::size_t>(position);
}

Levels clipEnvelopeLevels(const model::PlaylistItem& item, double programTime, double samplesPerSecond, double volume)
{
    // Without an envelope the result is default Levels. Otherwise the values are scaled by volume
    // and then clamped to 0..1.
    if (item.audioEnvelopeLeft.empty())
        return {};
    const Levels raw =
        envelopeAt(item.audioEnvelopeLeft, item.audioEnvelopeRight, envelopeIndex(samplesPerSecond, programTime));
    return clamped({raw.left * volume, raw.right * volume});
}

WaveformCache cacheOf(const audio::AudioWaveformLoader& loader)
{
    // Both lambdas hold the loader by reference, so the loader must outlive the returned cache.
    return {[&loader](const QUrl& url) { return loader.cachedEnvelopes(url); },
            [&loader](const QUrl& url) { return loader.cachedSamples(url); }};
}

Levels compositionAudioLevels(const model::CompositionTimeline& timeline, double time, double samplesPerSecond,
                              const WaveformCache& cache)
{
    double left = 0;
    double right = 0;
    // All active layers add up, and the sum is clamped only at the end, so two layers at 0.7 read
    // 1.0.
    for (const model::Layer* active : timeline.activeLayerPointers(time)) {
        const model::Layer& layer = *active;
        const model::PlaylistItem& source = layer.source;
        if (!carriesSound(source.mediaType) || layer.isAudioMuted)
            continue;
        const bool trackMuted = isTrackAudioMuted(timeline, layer.id);
        const double gain = layer.animatedValue(model::KeyframeProperty::volume, time);
        // A gain that is zero, negative or NaN at this time skips the layer.
        if (trackMuted || !(gain > 0))
            continue;
        // For example, duration 12 and in point 2 give a length of 10. A missing duration gives 10
        // − inPoint, and the result is never below 0.1.
        const double clipLength = std::max(source.duration.value_or(kAbsentDuration) - source.inPoint,
                                           kMinimumClipLength);
        double local = time - layer.timelineIn;
        // Looping wraps the layer's local time into [0, clipLength). For example, local 23 with
        // length 10 gives 3. Without looping, t keeps growing, and overview lookups clamp it to
        // their last point.
        if (layer.isLooping) {
            local = std::fmod(local, clipLength);
            if (local < 0)
                local += clipLength;
        }
        const double t = std::max(source.inPoint + local, 0.0);
        const Levels sample = layerSample(layer, t, samplesPerSecond * t, clipLength, cache);
        const Levels out = routedToMeter(layer.audioMatrix, gain * sample.left, gain * sample.right);
        left += out.left;
        right += out.right;
    }
    return clamped({left, right});
}

bool isProgramAudioLive(const ProgramAudioState& state)
{
    // Freeze, mute, blackout and FTB are checked first. After that, compositor mode depends only
    // on scrub playback, and then the active item's type decides.
    if (state.isFrozen || state.isMuted || state.isBlackout || state.isFTB)
        return false;
    if (state.isCompositorMode)
        return state.isScrubPlaying;
    if (!state.activeItem)
        return false;
    if (state.activeItem->mediaType == model::MediaType::image)
        return false;
    if (state.activeItem->mediaType == model::MediaType::composition)
        return state.isProgramPlaying;
    // Other media types need a known player rate above zero.
    return state.playerRate && *state.playerRate > 0;
}

// ---- meter ----

MeterChannel meterStep(MeterChannel channel, double target)
{
    if (!std::isfinite(target))
        target = 0;
    double v = channel.level;
    // Rising from 0.5 towards 1 gives 0.9 after one tick. Falling from 0.5 towards 0 gives 0.35.
    v += (target - v) * (target >= v ? kAttack : kRelease);
    if (!(v >= kLevelSnapToZero))
        v = 0;
    channel.level = v;
    // A new peak restarts the hold. Once the hold count runs out, the peak falls by
    // kPeakFallPerTick each tick, never below 0.
    if (v >= channel.peak) {
        channel.peak = v;
        channel.holdCounter = kPeakHoldTicks;
    } else if (channel.holdCounter < 1) {
        channel.peak = std::max(channel.peak - kPeakFallPerTick, 0.0);
    } else {
        --channel.holdCounter;
    }
    return channel;
}

QString scaleLabel(int row)
{
    // Only these rows carry a scale label.
    switch (row) {
    case 23: return QStringLiteral("0");
    case 21: return QStringLiteral("-3");
    case 18: return QStringLiteral("-6");
    case 14: return QStringLiteral("-12");
    case 9: return QStringLiteral("-24");
    case 3: return QStringLiteral("-48");
    default: return {};
    }
}

double gridHeight(double offered, double stableHeight)
{
    // Above kMeterRememberedHeight the offered height is used. At or below it, the larger of the
    // offered and stable heights is used, so a short squeeze does not shrink the grid.
    return offered > kMeterRememberedHeight ? offered : std::max(offered, stableHeight);
}

double rowHeight(double grid)
{
    // The gaps between the segments are subtracted and the rest is split evenly, with each row at
    // least kMeterMinimumRowHeight.
    return std::max((grid - kMeterRowGap * (kMeterSegments - 1)) / kMeterSegments, kMeterMinimumRowHeight);
}

SegmentLook segment(int row, double level, double peak, const QColor& primaryText)
{
    if (!std::isfinite(level))
        level = 0;
    if (!std::isfinite(peak))
        peak = 0;
    SegmentLook look;
    // Every row up to floor(level × kLevelToRowFactor) is lit. The peak marks the single row at
    // floor(peak × kLevelToRowFactor).
    look.lit = level > 0 && row <= static_cast<int>(std::floor(level * kLevelToRowFactor));
    look.isPeak = peak > kPeakMarkThreshold && row == static_cast<int>(std::floor(peak * kLevelToRowFactor));
    if (look.lit || look.isPeak) {
        // Rows 21 and up are red, rows 15 to 20 yellow and rows below that green. Unlit rows use
        // the text colour at 6% of its alpha, and a peak mark over an unlit row is drawn at 0.75
        // opacity.
        if (row >= 21)
            look.color = QColor::fromRgbF(1.0F, 0.2F, 0.2F);
        else if (row >= 15)
            look.color = QColor::fromRgbF(0.95F, 0.85F, 0.1F);
        else
            look.color = QColor::fromRgbF(0.2F, 0.9F, 0.2F);
        look.opacity = look.isPeak && !look.lit ? 0.75 : 1;
    } else {
        look.color = primaryText;
        look.color.setAlphaF(static_cast<float>(primaryText.alphaF() * 0.06));
    }
    return look;
}

LimiterBadge limiterBadge(double gainReductionDB, bool isLimiterEnabled)
{
    // For example, −3.2 dB with the limiter on shows "LIM" with the tooltip "...: -3.2 dB Gain
    // Reduction".
    if (gainReductionDB < kLimiterThresholdDB && isLimiterEnabled)
        return {true, QStringLiteral("LIM"),
                QString::asprintf("Master Limiter Active: %.1f dB Gain Reduction", gainReductionDB)};
    return {false, QStringLiteral("dB"), QString()};
}

// ---- transition column ----

bool isCut(const QString& type, double duration)
{
    // Any duration of 0.01 s or less counts as a cut, whatever the type.
    return type == QLatin1String("cut") || duration <= kCutThreshold;
}

bool isPresetSelected(const QString& type, double duration, double preset)
{
    // A preset is selected only when the transition is not a cut and its duration is within 0.01 s
    // of the preset.
    return !isCut(type, duration) && std::abs(duration - preset) < kCutThreshold;
}

bool isStyleSelected(const QString& type, const QString& styleValue)
{
    // The dissolve button also lights for fade, cut or an empty type.
    if (styleValue == QLatin1String("dissolve"))
        return type == QLatin1String("dissolve") || type == QLatin1String("fade") || type == QLatin1String("cut")
               || type.isEmpty();
    return type == styleValue;
}

TransitionWrite pressCut() { return {QStringLiteral("cut"), 0.0}; }

TransitionWrite pressPreset(const QString& type, double preset)
{
    TransitionWrite write;
    // A press from a cut switches the type to dissolve. For any other type, the write's type is
    // left at TransitionWrite's default.
    if (type == QLatin1String("cut"))
        write.type = QStringLiteral("dissolve");
    write.duration = preset;
    return write;
}

TransitionWrite pressStyle(const QString& styleValue, double duration)
{
    TransitionWrite write;
    write.type = styleValue;
    // The duration is written only when the current one counts as a cut, and it is then set to 1
    // s.
    if (duration <= kCutThreshold)
        write.duration = kDefaultStyleDuration;
    return write;
}

// For example, 0.5 gives "0.5s".
QString presetLabel(double preset) { return QString::asprintf("%.1fs", preset); }

QString presetTooltip(double preset)
{
    return QStringLiteral("Set transition duration to ") + QString::asprintf("%.1f", preset) + QStringLiteral(" seconds");
}

QString styleTooltip(const char* caption)
{
    return QStringLiteral("Set transition style to ") + QString::fromLatin1(caption);
}

QString statusText(bool isTransitioning)
{
    return isTransitioning ? QStringLiteral("TRANSITION IN PROGRESS") : QStringLiteral("READY");
}

bool isInsideCircle(const QPointF& point, const QSizeF& size)
{
    // Uses the circle inscribed in and centred on the size. Points on its edge count as inside.
    const double radius = std::min(size.width(), size.height()) / 2;
    const double dx = point.x() - size.width() / 2;
    const double dy = point.y() - size.height() / 2;
    return dx * dx + dy * dy <= radius * radius;
}

// ---- texts ----

QString formatHMS(double seconds)
{
    // Negative, NaN and infinite inputs show 00:00:00, and very large values are capped. For
    // example, 3725.9 gives 01:02:05. Hours can exceed two digits.
    constexpr double kLargest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    std::int64_t whole = 0;
    if (seconds > 0 && std::isfinite(seconds))
        whole = static_cast<std::int64_t>(std::min(std::trunc(seconds), kLargest));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                             static_cast<long long>(whole % 3600 / 60), static_cast<long long>(whole % 60));
}

}  // namespace tv::ui::monitor_rules
