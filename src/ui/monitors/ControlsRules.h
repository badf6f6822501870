#pragma once
// The rules of the controls under the monitors: the transport bar's times
// and slider range, the toggles' tooltips, the GOTO captions and presets,
// the playlist toolbar's enablement and the watch-folder button, the FPS
// badge's dot and texts. Pure; any thread.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui::controls_rules {

// ---- active-cue transport bar ----
struct TransportValues {
    bool hasCue = false;
    double endTime = 0;    // seconds of media time
    double elapsed = 0;    // from the in point, never negative
    double remaining = 0;  // to the end, never negative
    double sliderMinimum = 0;
    double sliderMaximum = 0.1;
};
// The slider runs from the in point to the end (at least 0.1 s); an in
// point past that end starts the range at its end.
[[nodiscard]] TransportValues transportValues(const model::PlaylistItem* onAir, double programTime);

// ---- toggles and GOTO ----
[[nodiscard]] QString actionTooltip(const QString& title);
inline constexpr const char* kShowLockTooltip =
    "Toggle Show Mode Lockout (Ctrl+L) \u2014 Disables cue reordering, deletion, and edits during live events";
[[nodiscard]] QString gotoTitle(double presetSeconds);
[[nodiscard]] QString gotoTooltip(double presetSeconds);
struct GotoPresetChoice {
    const char* title;
    std::vector<double> presets;
};
[[nodiscard]] const std::vector<GotoPresetChoice>& gotoPresetChoices();

// ---- playlist toolbar ----
[[nodiscard]] bool canSortCues(bool isShowModeLocked, qsizetype cueCount);
[[nodiscard]] bool canRenumberCues(bool isShowModeLocked, qsizetype cueCount);
[[nodiscard]] bool canClearCueActions(qsizetype cueCount);
struct WatchButton {
    QString caption;
    QString tooltip;
    bool isScanning = false;
};
// None while the master switch is off or no folder is on.
[[nodiscard]] std::optional<WatchButton> watchButton(bool isMasterEnabled, int enabledFolders, bool isScanning);

// ---- FPS badge ----
enum class FpsDot { noData, green, yellow, red };
[[nodiscard]] bool hasFpsData(double outputFPS, double engineFPS);
[[nodiscard]] FpsDot fpsDot(double outputFPS, double engineFPS, qint64 refreshHz);
// The rate rounded, halves away from zero; "--" for one that is not finite.
[[nodiscard]] QString roundedRate(double framesPerSecond);
// The badge's texts: "Out: N FPS", "(NHz VSync)", "| Engine: N FPS"
// (empty where not shown), or "-- FPS" alone without data.
[[nodiscard]] std::vector<QString> fpsTexts(double outputFPS, double engineFPS, qint64 refreshHz);
inline constexpr const char* kFpsTooltip =
    "Out: Actual presented FPS to display (capped by hardware VSync refresh rate).\nEngine: Max internal rendering "
    "performance of the app/Linux hardware.";

}  // namespace tv::ui::controls_rules
