#pragma once
// ProjectSettingsConfig: the application settings that travel with a show
// (`projectSettings` of a project document): theme, transition and cue
// defaults, go-to presets and the auto-save interval. All thirteen keys are
// required when decoding and all are written. Plain value, any thread.

#include "model/AppTheme.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace tv::model {

struct ProjectSettingsConfig {
    // The longest auto-save period in whole minutes whose milliseconds still
    // fit a timer's signed 32-bit interval (about 24.8 days).
    static constexpr qint64 kMaximumAutoSaveIntervalMinutes = 35791;

    QString appTheme;  // a theme title such as "Dark Mode"; other texts are kept and ignored on apply
    double themeBrightness = 0.0;
    double transitionDuration = 0.0;  // seconds
    QString transitionType;           // "cut", "dissolve", "dipBlack", ...
    bool isProjectOutputAlwaysOnTop = false;
    bool enable10BitRendering = false;
    std::vector<double> gotoPresets;  // seconds
    double defaultFadeInDuration = 0.0;   // seconds
    double defaultFadeOutDuration = 0.0;  // seconds
    bool defaultIsLooping = false;
    bool defaultAutoPlayFiresImmediately = false;
    QString defaultVideoGravity;  // a cue gravity name
    qint64 autoSaveInterval = 0;  // minutes; 0 or less switches auto-save off

    friend bool operator==(const ProjectSettingsConfig&, const ProjectSettingsConfig&) = default;

    // The stored title read as a theme; none when it names no theme.
    [[nodiscard]] std::optional<AppTheme> theme() const;
    // The auto-save period in seconds, none when auto-save is off. Intervals
    // beyond kMaximumAutoSaveIntervalMinutes are limited to it rather than
    // overflowing.
    [[nodiscard]] std::optional<qint64> autoSavePeriodSeconds() const;

    [[nodiscard]] static Result<ProjectSettingsConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
