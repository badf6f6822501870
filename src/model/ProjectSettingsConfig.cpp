/*
 * Derives runtime values from the stored project settings and converts them to and from a JSON
 * object. Decoding reads every key through an ObjectReader and returns either a whole config or
 * the reader's failure. Encoding writes the same thirteen keys, under the same names and in the
 * same order, through an ObjectWriter, so a decoded config encodes back to the same keys.
 */
#include "model/ProjectSettingsConfig.h"

#include "model/JsonCoding.h"

#include <algorithm>

namespace tv::model {

namespace {

// These key names are the document format: fromJson and toJson both use them, so renaming one
// changes which files are read and what is written.
constexpr QLatin1StringView kAppTheme("appTheme");
constexpr QLatin1StringView kThemeBrightness("themeBrightness");
constexpr QLatin1StringView kTransitionDuration("transitionDuration");
constexpr QLatin1StringView kTransitionType("transitionType");
constexpr QLatin1StringView kIsProjectOutputAlwaysOnTop("isProjectOutputAlwaysOnTop");
constexpr QLatin1StringView kEnable10BitRendering("enable10BitRendering");
constexpr QLatin1StringView kGotoPresets("gotoPresets");
constexpr QLatin1StringView kDefaultFadeInDuration("defaultFadeInDuration");
constexpr QLatin1StringView kDefaultFadeOutDuration("defaultFadeOutDuration");
constexpr QLatin1StringView kDefaultIsLooping("defaultIsLooping");
constexpr QLatin1StringView kDefaultAutoPlayFiresImmediately("defaultAutoPlayFiresImmediately");
constexpr QLatin1StringView kDefaultVideoGravity("defaultVideoGravity");
constexpr QLatin1StringView kAutoSaveInterval("autoSaveInterval");

// Turns the stored minutes into the seconds that autoSavePeriodSeconds returns.
constexpr qint64 kProjectSettingsConfigSecondsPerMinute = 60;

}  // namespace

std::optional<AppTheme> ProjectSettingsConfig::theme() const
{
    return fromString(appTheme, static_cast<AppTheme*>(nullptr));
}

std::optional<qint64> ProjectSettingsConfig::autoSavePeriodSeconds() const
{
    // Zero and negative intervals both mean auto-save is off, so callers get no period rather than
    // a zero or negative one.
    if (autoSaveInterval <= 0)
        return std::nullopt;
    // Clamping before multiplying keeps the result small: 10 minutes gives 600 seconds, while
    // 50000 minutes is cut to 35791 and gives 2147460 seconds, whose 2147460000 milliseconds still
    // lie below 2^31.
    return std::min(autoSaveInterval, kMaximumAutoSaveIntervalMinutes) * kProjectSettingsConfigSecondsPerMinute;
}

Result<ProjectSettingsConfig> ProjectSettingsConfig::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ProjectSettingsConfig config;
    config.appTheme = reader.required<QString>(kAppTheme);
    config.themeBrightness = reader.required<double>(kThemeBrightness);
    config.transitionDuration = reader.required<double>(kTransitionDuration);
    config.transitionType = reader.required<QString>(kTransitionType);
    config.isProjectOutputAlwaysOnTop = reader.required<bool>(kIsProjectOutputAlwaysOnTop);
    config.enable10BitRendering = reader.required<bool>(kEnable10BitRendering);
    config.gotoPresets = reader.required<std::vector<double>>(kGotoPresets);
    config.defaultFadeInDuration = reader.required<double>(kDefaultFadeInDuration);
    config.defaultFadeOutDuration = reader.required<double>(kDefaultFadeOutDuration);
    config.defaultIsLooping = reader.required<bool>(kDefaultIsLooping);
    config.defaultAutoPlayFiresImmediately = reader.required<bool>(kDefaultAutoPlayFiresImmediately);
    config.defaultVideoGravity = reader.required<QString>(kDefaultVideoGravity);
    config.autoSaveInterval = reader.required<qint64>(kAutoSaveInterval);
    // Checked once, after all thirteen reads; on any failure the partly filled config is discarded
    // and only the failure is returned.
    if (!reader.ok())
        return reader.failure();
    return config;
}

Result<QJsonValue> ProjectSettingsConfig::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kAppTheme, appTheme);
    writer.put(kThemeBrightness, themeBrightness);
    writer.put(kTransitionDuration, transitionDuration);
    writer.put(kTransitionType, transitionType);
    writer.put(kIsProjectOutputAlwaysOnTop, isProjectOutputAlwaysOnTop);
    writer.put(kEnable10BitRendering, enable10BitRendering);
    writer.put(kGotoPresets, gotoPresets);
    writer.put(kDefaultFadeInDuration, defaultFadeInDuration);
    writer.put(kDefaultFadeOutDuration, defaultFadeOutDuration);
    writer.put(kDefaultIsLooping, defaultIsLooping);
    writer.put(kDefaultAutoPlayFiresImmediately, defaultAutoPlayFiresImmediately);
    writer.put(kDefaultVideoGravity, defaultVideoGravity);
    writer.put(kAutoSaveInterval, autoSaveInterval);
    return writer.finish();
}

}  // namespace tv::model
