/*
 * Pure rule functions behind the controls under the monitors. Each takes plain values (the on-air
 * item, rates, counts, flags) and returns the numbers, strings or enablement a view shows, keeping
 * no state between calls. The FPS dot and the FPS texts both check hasFpsData first, so they agree
 * on when there is no data.
 */
#include "ui/monitors/ControlsRules.h"

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <algorithm>
#include <cmath>

namespace tv::ui::controls_rules {

namespace {

// Smallest slider maximum, so that a cue with neither an out point nor a duration still gets a
// non-empty slider range.
constexpr double kMinimumSliderEnd = 0.1;  // seconds

}  // namespace

TransportValues transportValues(const model::PlaylistItem* onAir, double programTime)
{
    // With no on-air item, hasCue stays false and every value keeps its default.
    TransportValues values;
    if (!onAir)
        return values;
    values.hasCue = true;
    // The end is the out point when one is set, else the duration, else 0.
    values.endTime = onAir->outPoint.value_or(onAir->duration.value_or(0));
    // A non-finite program time leaves elapsed and remaining at 0 while the end and slider range
    // are still set. Example: in point 5, no out point, duration 60, time 12 gives end 60, elapsed
    // 7, remaining 48 and a slider from 5 to 60.
    if (std::isfinite(programTime)) {
        values.elapsed = std::max(programTime - onAir->inPoint, 0.0);
        values.remaining = std::max(values.endTime - programTime, 0.0);
    }
    values.sliderMaximum = std::max(values.endTime, kMinimumSliderEnd);
    // Clamping keeps the minimum at or below the maximum. Example: in point 0.3 with end 0 gives a
    // range from 0.1 to 0.1.
    values.sliderMinimum = std::min(onAir->inPoint, values.sliderMaximum);
    return values;
}

QString actionTooltip(const QString& title)
{
    static const struct {
        const char* title;
        const char* tooltip;
    } kTooltips[] = {
        {"BLACKOUT", "Instantly blackout the project output screen to black"},
        {"FTB", "Fade to Black (FTB) the project output screen"},
        {"FREEZE", "Freeze/unfreeze the project output on the current frame"},
        {"MUTE", "Mute/unmute all program audio output"},
        {"AUTO PLAY", "Automatically play playlist items one after another and loop"},
        {"END ALL", "Immediately end all program playback and clear screen output"},
    };
    // Matching ignores case; a title missing from the table comes back as its own tooltip.
    const QString upper = title.toUpper();
    for (const auto& entry : kTooltips) {
        if (upper == QLatin1String(entry.title))
            return QString::fromLatin1(entry.tooltip);
    }
    return title;
}

QString gotoTitle(double presetSeconds)
{
    // Truncates toward zero: 29.9 gives "29s to End" and -2.5 gives "-2s to End". NaN or infinity
    // gives "0s to End".
    const double whole = std::isfinite(presetSeconds) ? std::trunc(presetSeconds) : 0;
    return QString::number(static_cast<long long>(whole)) + QStringLiteral("s to End");
}

QString gotoTooltip(double presetSeconds) { return QStringLiteral("Seek program player to ") + gotoTitle(presetSeconds); }

const std::vector<GotoPresetChoice>& gotoPresetChoices()
{
    static const std::vector<GotoPresetChoice> kChoices = {
        {"Reset to Defaults (10s, 20s, 30s)", {10, 20, 30}},
        {"Set to 5s, 15s, 30s", {5, 15, 30}},
        {"Set to 10s, 30s, 60s", {10, 30, 60}},
    };
    return kChoices;
}

// Sorting needs at least two cues and renumbering at least one; a show-mode lock disables both.
bool canSortCues(bool isShowModeLocked, qsizetype cueCount) { return !isShowModeLocked && cueCount >= 2; }

bool canRenumberCues(bool isShowModeLocked, qsizetype cueCount) { return !isShowModeLocked && cueCount >= 1; }

bool canClearCueActions(qsizetype cueCount) { return cueCount > 0; }

std::optional<WatchButton> watchButton(bool isMasterEnabled, int enabledFolders, bool isScanning)
{
    if (!isMasterEnabled || enabledFolders <= 0)
        return std::nullopt;
    WatchButton button;
    button.caption = QStringLiteral("Watched (%1)").arg(enabledFolders);
    // The plural suffix is empty only for exactly one folder, so 1 gives "1 folder monitored" and
    // 3 gives "3 folders monitored".
    button.tooltip = QStringLiteral("Watchfolders active (%1 folder%2 monitored). Click to scan now.")
                         .arg(enabledFolders)
                         .arg(enabledFolders == 1 ? QString() : QStringLiteral("s"));
    button.isScanning = isScanning;
    return button;
}

bool hasFpsData(double outputFPS, double engineFPS) { return outputFPS > 0 || engineFPS > 0; }

FpsDot fpsDot(double outputFPS, double engineFPS, qint64 refreshHz)
{
    if (!hasFpsData(outputFPS, engineFPS))
        return FpsDot::noData;
    // The order of checks matters. At 50 FPS or more the dot is green whatever the refresh rate.
    // Otherwise an output within 2 of a known refresh rate is green, so at 60 Hz an output of 58
    // is green and 57.9 falls through to yellow. Below 24 it is red. A refresh below 1 Hz counts
    // as unknown.
    if (outputFPS >= 50)
        return FpsDot::green;
    if (refreshHz >= 1 && outputFPS >= static_cast<double>(refreshHz) - 2)
        return FpsDot::green;
    if (outputFPS >= 24)
        return FpsDot::yellow;
    return FpsDot::red;
}

QString roundedRate(double framesPerSecond)
{
    constexpr double kLargest = 1e15;  // far beyond any rate, exact as an integer
    if (!std::isfinite(framesPerSecond))
        return QStringLiteral("--");
    // Clamping to ±1e15 keeps llround's result inside long long. llround rounds halves away from
    // zero, so 29.5 gives "30" and -0.5 gives "-1".
    return QString::number(std::llround(std::clamp(framesPerSecond, -kLargest, kLargest)));
}

std::vector<QString> fpsTexts(double outputFPS, double engineFPS, qint64 refreshHz)
{
    if (!hasFpsData(outputFPS, engineFPS))
        return {QStringLiteral("-- FPS")};
    std::vector<QString> texts;
    texts.push_back(QStringLiteral("Out: ") + roundedRate(outputFPS) + QStringLiteral(" FPS"));
    // With data there are always three entries, with the VSync and engine entries empty when their
    // source is missing, so callers can bind them by position.
    texts.push_back(refreshHz >= 1 ? QStringLiteral("(%1Hz VSync)").arg(refreshHz) : QString());
    texts.push_back(engineFPS > 0 ? QStringLiteral("| Engine: ") + roundedRate(engineFPS) + QStringLiteral(" FPS")
                                  : QString());
    return texts;
}

}  // namespace tv::ui::controls_rules
