#pragma once
// The rules of the preferences panes over plain inputs: the pickers'
// choices, the fade slider's grid and text, the shortcut filter and chip
// texts, the update hold and version line of the about pane, and the
// acknowledgements' filter and badge colours. Pure, any thread.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tv::ui::preferences_rules {

// ---- General ----
struct AutoSaveChoice {
    QString title;
    std::int64_t minutes;
};
// "Disabled" 0, "Every 1 min" 1, ... "Every 30 min" 30.
[[nodiscard]] const std::vector<AutoSaveChoice>& autoSaveChoices();
// The picker's row for a stored interval; none for a value outside the list.
[[nodiscard]] std::optional<int> autoSaveChoiceIndex(std::int64_t minutes);

// The brightness slider's steps: 0...1 as 0...kBrightnessSteps.
inline constexpr int kBrightnessSteps = 1000;

// ---- Cue Defaults ----
struct GravityChoice {
    QString title;
    QString stored;
};
// "Aspect Fit (Letterbox)" "fit", "Aspect Fill (Crop)" "fill", "Stretch (Fill Canvas)" "stretch".
[[nodiscard]] const std::vector<GravityChoice>& gravityChoices();
[[nodiscard]] std::optional<int> gravityChoiceIndex(const QString& stored);
inline constexpr double kFadeStep = 0.25;         // seconds
inline constexpr double kMaximumFade = 5.0;       // seconds
inline constexpr int kFadeSteps = 20;             // kMaximumFade / kFadeStep
// "1.25s": the stored value, two decimals.
[[nodiscard]] QString fadeDurationText(double seconds);
// The slider's step for a stored value: the nearest grid point, clamped.
[[nodiscard]] int fadeSliderStep(double seconds);
[[nodiscard]] double fadeSecondsForStep(int step);

// ---- Shortcuts ----
inline constexpr const char* kCompositorSectionSuffix = " (active in Stage Compositor mode)";
// Empty filter: everything; otherwise the title or the shortcut's text
// (or "Unassigned") contains it, ignoring case; the filter is not trimmed.
[[nodiscard]] bool passesShortcutFilter(const QString& title, const QString& currentText, const QString& filter);
[[nodiscard]] QString shortcutChipText(bool isRecording, const QString& currentText);
[[nodiscard]] QString shortcutChipTooltip(bool isRecording);
// "Restore the default (Return)".
[[nodiscard]] QString restoreTooltip(const QString& defaultText);

// ---- About ----
[[nodiscard]] bool isUpdateHold(bool isShowActive, bool isProjectOutputActive);
[[nodiscard]] bool isUpdateButtonEnabled(bool canCheckForUpdates, bool updateHold);
[[nodiscard]] QString updateButtonTooltip(bool updateHold);
// The warning under the buttons; none while no hold.
[[nodiscard]] std::optional<QString> updateWarning(bool updateHold, bool isShowModeLocked);
// "Version 2.4.1 (Build 812)".
[[nodiscard]] QString versionLine(const QString& version, const QString& build);

// ---- Acknowledgements ----
struct ThirdPartyComponent {
    QString id;
    QString name;
    QString copyright;
    QString licenseType;
    QString category;
    QString summary;
    QString distribution;  // "Debian package libqt6core6 6.4.2+dfsg-10"
    QString noticeResource;  // where the full notice is read from; empty: `inlineNotice`
    QString inlineNotice;
    QString licenseFile;     // the NDI runtime's licence file; empty when none was found
    bool isNDI = false;
};
// The rows matching `query`: all for a blank one; otherwise the lower-cased
// query (untrimmed) within the lower-cased name, licence, category,
// copyright or summary.
[[nodiscard]] std::vector<ThirdPartyComponent> filteredComponents(const std::vector<ThirdPartyComponent>& components,
                                                                  const QString& query);
// Apache orange; MIT (also "mit" and "Expat" in any case) green; zlib
// yellow; BSD blue; GPL purple; anything else cyan.
[[nodiscard]] QColor licenseBadgeColor(const QString& licenseType);
// The first copyright line of a Debian copyright file, without its
// "Copyright:" field name; in a file without such fields, the first plain
// "Copyright (C) ..." or "Copyright \u00A9 ..." notice without that lead;
// empty when there is none.
[[nodiscard]] QString firstCopyrightLine(const QString& notice);

// Where the NDI runtime's licence file may lie: beside the library, in its
// parent folder, and in a "licenses" folder beside it.
[[nodiscard]] QStringList ndiLicenseFileCandidates(const QString& runtimePath);
// The one line shown when no licence file can be read.
[[nodiscard]] QString ndiRuntimeStatement(const QString& runtimePath);
// The NDI row's notice when no runtime is installed.
[[nodiscard]] QString ndiNoRuntimeNotice();
inline constexpr qint64 kMaximumNDILicenseBytes = 1 << 20;

}  // namespace tv::ui::preferences_rules
