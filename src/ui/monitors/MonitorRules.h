#pragma once
// The rules of the monitor strip as plain functions over plain inputs: the
// program's meter levels (tone generator, clip envelopes, compositions),
// whether the program sounds, the meter's tick and look, the transition
// column's selection and presses, the GO button's hit area and the time
// texts. Pure; any thread.

#include "audio/AudioWaveformLoader.h"
#include "model/ActiveBuffer.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPointF;
class QSizeF;
class QUrl;

namespace tv::model {
struct CompositionTimeline;
struct PlaylistItem;
}  // namespace tv::model

namespace tv::ui::monitor_rules {

// ---- levels ----
// A level reaches meter row r at r / 23.99.
inline constexpr double kLevelToRowFactor = 23.99;

struct Levels {
    double left = 0;
    double right = 0;
    friend bool operator==(const Levels&, const Levels&) = default;
};

// Each side to 0...1; not a number gives 0.
[[nodiscard]] Levels clamped(Levels levels);
// The tone's meter level for its dBFS setting: the four offered levels sit
// on the meter's marks (or between rows); anything else shows 0.
[[nodiscard]] double toneLevel(double levelDB);
// The tone on its channel; "Alternating" follows the wall clock's parity.
[[nodiscard]] Levels toneLevels(double levelDB, const QString& channel, std::int64_t wallClockSeconds);
// The envelope index of a media position; none when it is not finite,
// negative or too large for an index.
[[nodiscard]] std::optional<std::size_t> envelopeIndex(double samplesPerSecond, double seconds);
// The clip's envelope at the program time times the player's volume.
[[nodiscard]] Levels clipEnvelopeLevels(const model::PlaylistItem& item, double programTime, double samplesPerSecond,
                                        double volume);

// What the composition levels may read of the waveform cache; never loads.
struct WaveformCache {
    std::function<std::optional<audio::AudioWaveformLoader::StereoEnvelopes>(const QUrl&)> envelopes;
    std::function<std::vector<float>(const QUrl&)> samples;
};
[[nodiscard]] WaveformCache cacheOf(const audio::AudioWaveformLoader& loader);
// The sum of the audible layers at `time`, each through its channel matrix.
[[nodiscard]] Levels compositionAudioLevels(const model::CompositionTimeline& timeline, double time,
                                            double samplesPerSecond, const WaveformCache& cache);

// What decides whether the program output sounds.
struct ProgramAudioState {
    bool isFrozen = false;
    bool isMuted = false;
    bool isBlackout = false;
    bool isFTB = false;
    bool isCompositorMode = false;
    bool isScrubPlaying = false;
    const model::PlaylistItem* activeItem = nullptr;  // non-owning; none: no cue on air
    bool isProgramPlaying = false;
    std::optional<double> playerRate;  // the on-air player's; none: no player
};
[[nodiscard]] bool isProgramAudioLive(const ProgramAudioState& state);

// ---- meter ----
inline constexpr int kMeterSegments = 24;
inline constexpr double kMeterRowGap = 1.2;
inline constexpr double kMeterMinimumRowHeight = 2;
inline constexpr double kMeterRememberedHeight = 80;  // only taller grids are kept
inline constexpr int kPeakHoldTicks = 12;             // 0.48 s at the 0.04 s tick
inline constexpr double kPeakFallPerTick = 0.03;

struct MeterChannel {
    double level = 0;
    double peak = 0;
    int holdCounter = 0;
    friend bool operator==(const MeterChannel&, const MeterChannel&) = default;
};
// One tick towards `target`: fast attack, slow release, then the peak hold.
[[nodiscard]] MeterChannel meterStep(MeterChannel channel, double target);
[[nodiscard]] QString scaleLabel(int row);
[[nodiscard]] double gridHeight(double offered, double stableHeight);
[[nodiscard]] double rowHeight(double gridHeight);

struct SegmentLook {
    bool lit = false;
    bool isPeak = false;
    QColor color;  // lit or peak: the zone colour; else the text colour at 0.06
    double opacity = 1;
};
[[nodiscard]] SegmentLook segment(int row, double level, double peak, const QColor& primaryText);

struct LimiterBadge {
    bool active = false;
    QString text;
    QString tooltip;
};
[[nodiscard]] LimiterBadge limiterBadge(double gainReductionDB, bool isLimiterEnabled);

// ---- transition column ----
inline constexpr double kTransitionDurationPresets[] = {0.5, 1.0, 2.0};

struct TransitionStyle {
    const char* caption;
    const char* value;
};
inline constexpr TransitionStyle kTransitionStyles[] = {
    {"DISSOLVE", "dissolve"}, {"DIP BLK", "dipBlack"}, {"DIP WHT", "dipWhite"}, {"WIPE", "wipe"}};

[[nodiscard]] bool isCut(const QString& type, double duration);
[[nodiscard]] bool isPresetSelected(const QString& type, double duration, double preset);
[[nodiscard]] bool isStyleSelected(const QString& type, const QString& styleValue);

// What a press writes, type first, then (when present) the duration.
struct TransitionWrite {
    std::optional<QString> type;
    std::optional<double> duration;
    friend bool operator==(const TransitionWrite&, const TransitionWrite&) = default;
};
[[nodiscard]] TransitionWrite pressCut();
[[nodiscard]] TransitionWrite pressPreset(const QString& type, double preset);
[[nodiscard]] TransitionWrite pressStyle(const QString& styleValue, double duration);
[[nodiscard]] QString presetLabel(double preset);
[[nodiscard]] QString presetTooltip(double preset);
[[nodiscard]] QString styleTooltip(const char* caption);
[[nodiscard]] QString statusText(bool isTransitioning);

// Only the circle inscribed in the button takes presses.
[[nodiscard]] bool isInsideCircle(const QPointF& point, const QSizeF& size);

// ---- texts ----
// Seconds as "%02d:%02d:%02d"; negative or not finite: 0; hours unwrapped,
// saturated at the largest whole second.
[[nodiscard]] QString formatHMS(double seconds);

}  // namespace tv::ui::monitor_rules
