/*
 * Holds the operator's preferences. `load` reads each value once from the user defaults, falling
 * back to a default when a key is absent or unreadable. Each setter stores the value and writes it
 * through one of the write helpers, which pass the result to `writeFailures_`. It then runs any
 * follow-up on the hub, emits its own signal and calls `announce` for subscribers. `attachHub`
 * supplies the hub for those follow-ups. Pending writes are flushed when the application is about
 * to quit and again when the manager is destroyed.
 */
#include "app/SettingsManager.h"

#include "platform/UserDefaults.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace tv::app {

namespace {

// A function-local static, built on first use and shared by every fallback.
const std::vector<double>& fallbackGotoPresets()
{
    static const std::vector<double> presets{10, 20, 30};
    return presets;
}

// A number stored either way: preferences written by hand or by an older
// build may hold 2 where 2.0 is meant.
std::optional<double> storedNumber(const platform::UserDefaults& defaults, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (const auto real = defaults.doubleValue(name))
        return real;
    if (const auto integer = defaults.integerValue(name))
        return static_cast<double>(*integer);
    return std::nullopt;
}

// Prefers a stored integer and otherwise accepts only a whole, finite double below 9e15 in
// magnitude, where every whole double is exact and fits in an int64. 5.0 gives 5; 5.5 gives
// nullopt, so the auto-save interval falls back to 5.
std::optional<std::int64_t> storedInteger(const platform::UserDefaults& defaults, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (const auto integer = defaults.integerValue(name))
        return *integer;
    const auto real = defaults.doubleValue(name);
    if (real && std::isfinite(*real) && std::trunc(*real) == *real && std::abs(*real) < 9.0e15)
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

}  // namespace

// `defaults_` is bound from `options_`, so `options_` must stay declared first.
SettingsManager::SettingsManager(Options options)
    : options_(std::move(options)),
      defaults_(options_.defaults ? *options_.defaults : platform::UserDefaults::standard()),
      writeFailures_(options_.errorManager)
{
    // Overwrites the in-class defaults with stored values, before anyone can observe the manager.
    load();
    // Without a QCoreApplication, as in some tests, only the destructor flushes.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { (void)defaults_.flush(); });
}

// The flush result is dropped: there is nobody left to report to.
SettingsManager::~SettingsManager() { (void)defaults_.flush(); }

std::vector<double> SettingsManager::loadedGotoPresets(const std::optional<QJsonArray>& stored)
{
    if (!stored || stored->isEmpty())
        return fallbackGotoPresets();
    std::vector<double> presets;
    presets.reserve(static_cast<size_t>(stored->size()));
    for (const QJsonValue& element : *stored) {
        // One non-number rejects the whole list. [5, "x"] gives [10, 20, 30], not [5].
        if (!element.isDouble())
            return fallbackGotoPresets();
        presets.push_back(element.toDouble());
    }
    // [0.5, 45, 7200] becomes [1, 45, 3600].
    return clampedGotoPresets(presets);
}

std::vector<double> SettingsManager::clampedGotoPresets(const std::vector<double>& presets)
{
    std::vector<double> clamped;
    clamped.reserve(presets.size());
    for (double preset : presets) {
        // NaN compares false both ways: the upper bound takes it first.
        const double capped = std::isnan(preset) ? kMaximumGotoPreset : std::min(preset, kMaximumGotoPreset);
        // Infinity caps to 3600; minus infinity and 0 rise to 1.
        clamped.push_back(std::max(capped, kMinimumGotoPreset));
    }
    return clamped;
}

void SettingsManager::load()
{
    const auto theme = defaults_.stringValue(QString::fromLatin1(kAppThemeKey));
    // The typed null pointer picks the AppTheme overload of `fromString`. An absent or unknown
    // name gives darkMode.
    appTheme_ = (theme ? model::fromString(*theme, static_cast<model::AppTheme*>(nullptr)) : std::nullopt)
                    .value_or(model::AppTheme::darkMode);
    themeBrightness_ = storedNumber(defaults_, kThemeBrightnessKey).value_or(0.0);
    // Pushes the stored brightness to the shared AppThemeBrightness at load, as the setter does on
    // each change.
    model::AppThemeBrightness::setCurrentBrightness(themeBrightness_);
    transitionDuration_ = storedNumber(defaults_, kTransitionDurationKey).value_or(kDefaultTransitionDuration);
    transitionType_ = defaults_.stringValue(QString::fromLatin1(kTransitionTypeKey))
                          .value_or(QString::fromLatin1(kDefaultTransitionType));
    isProjectOutputAlwaysOnTop_ = defaults_.boolValue(QString::fromLatin1(kAlwaysOnTopKey)).value_or(false);
    enable10BitRendering_ = defaults_.boolValue(QString::fromLatin1(kTenBitKey)).value_or(false);
    gotoPresets_ = loadedGotoPresets(defaults_.listValue(QString::fromLatin1(kGotoPresetsKey)));
    defaultFadeInDuration_ = storedNumber(defaults_, kDefaultFadeInKey).value_or(0.0);
    defaultFadeOutDuration_ = storedNumber(defaults_, kDefaultFadeOutKey).value_or(0.0);
    defaultIsLooping_ = defaults_.boolValue(QString::fromLatin1(kDefaultLoopingKey)).value_or(false);
    defaultAutoPlayFiresImmediately_ = defaults_.boolValue(QString::fromLatin1(kDefaultAutoPlayKey)).value_or(false);
    defaultVideoGravity_ = defaults_.stringValue(QString::fromLatin1(kDefaultGravityKey))
                               .value_or(QString::fromLatin1(kDefaultVideoGravity));
    autoSaveInterval_ = storedInteger(defaults_, kAutoSaveIntervalKey).value_or(kDefaultAutoSaveInterval);
}

// A QPointer, so the follow-ups in the setters skip once the hub is gone.
void SettingsManager::attachHub(playout::PlaylistManager& hub) { manager_ = &hub; }

playout::Subscription SettingsManager::observeChanges(std::function<void()> onChange)
{
    // Ids only increase, so a cancelled id is never handed to another observer.
    const quint64 id = nextObserver_++;
    observers_.emplace(id, std::move(onChange));
    QPointer<SettingsManager> self(this);
    // Cancelling after the manager is destroyed does nothing, because the QPointer is then null.
    return playout::Subscription([self, id] {
        if (self)
            self->observers_.erase(id);
    });
}

void SettingsManager::announce()
{
    // A copy: an observer may cancel its own subscription.
    const auto observers = observers_;
    // Observers subscribed during this loop are first told on the next change. Those cancelled
    // during it are still called this once.
    for (const auto& [id, observer] : observers)
        observer();
}

void SettingsManager::noteWrite(const char* key, const model::Result<void>& written)
{
    writeFailures_.note(QString::fromLatin1(key), written);
}

void SettingsManager::writeDouble(const char* key, double value)
{
    noteWrite(key, defaults_.setDoubleSoon(QString::fromLatin1(key), value));
}

void SettingsManager::writeBool(const char* key, bool value)
{
    // Booleans and text go through the plain setters, not the writer thread.
    noteWrite(key, defaults_.setBool(QString::fromLatin1(key), value));
}

void SettingsManager::writeText(const char* key, const QString& value)
{
    noteWrite(key, defaults_.setString(QString::fromLatin1(key), value));
}

void SettingsManager::writeTextSoon(const char* key, const QString& value)
{
    noteWrite(key, defaults_.setStringSoon(QString::fromLatin1(key), value));
}

void SettingsManager::setAppTheme(model::AppTheme theme)
{
    appTheme_ = theme;
    // Every open window repaints for the new theme on this turn.
    writeTextSoon(kAppThemeKey, model::toString(theme));
    Q_EMIT appThemeChanged();
    announce();
}

void SettingsManager::setThemeBrightness(double value)
{
    themeBrightness_ = value;
    writeDouble(kThemeBrightnessKey, value);
    // Set before the signal, so its handlers already see the new brightness.
    model::AppThemeBrightness::setCurrentBrightness(value);
    Q_EMIT themeBrightnessChanged();
    announce();
}

void SettingsManager::setTransitionDuration(double seconds)
{
    transitionDuration_ = seconds;
    writeDouble(kTransitionDurationKey, seconds);
    Q_EMIT transitionDurationChanged();
    announce();
}

void SettingsManager::setTransitionType(const QString& type)
{
    transitionType_ = type;
    writeText(kTransitionTypeKey, type);
    Q_EMIT transitionTypeChanged();
    announce();
}

void SettingsManager::setIsProjectOutputAlwaysOnTop(bool on)
{
    isProjectOutputAlwaysOnTop_ = on;
    writeBool(kAlwaysOnTopKey, on);
    // The windows are only told while the hub is alive and has output windows.
    if (manager_ && manager_->services().outputWindows)
        manager_->services().outputWindows->applyAlwaysOnTop(on);
    Q_EMIT isProjectOutputAlwaysOnTopChanged();
    announce();
}

void SettingsManager::setEnable10BitRendering(bool on)
{
    enable10BitRendering_ = on;
    writeBool(kTenBitKey, on);
    if (manager_ && manager_->services().outputWindows)
        manager_->services().outputWindows->applyColorSpace(on);
    Q_EMIT enable10BitRenderingChanged();
    announce();
}

void SettingsManager::setGotoPresets(std::vector<double> seconds)
{
    // Stored as clamped: [0, 45] is written and kept as [1, 45].
    gotoPresets_ = clampedGotoPresets(seconds);
    QJsonArray stored;
    for (double preset : gotoPresets_)
        stored.append(preset);
    // Written as a JSON array of numbers, which is the form `loadedGotoPresets` accepts when it
    // reads the list back.
    noteWrite(kGotoPresetsKey, defaults_.setList(QString::fromLatin1(kGotoPresetsKey), stored));
    Q_EMIT gotoPresetsChanged();
    announce();
}

void SettingsManager::setDefaultFadeInDuration(double seconds)
{
    defaultFadeInDuration_ = seconds;
    writeDouble(kDefaultFadeInKey, seconds);
    Q_EMIT defaultFadeInDurationChanged();
    announce();
}

void SettingsManager::setDefaultFadeOutDuration(double seconds)
{
    defaultFadeOutDuration_ = seconds;
    writeDouble(kDefaultFadeOutKey, seconds);
    Q_EMIT defaultFadeOutDurationChanged();
    announce();
}

void SettingsManager::setDefaultIsLooping(bool on)
{
    defaultIsLooping_ = on;
    writeBool(kDefaultLoopingKey, on);
    Q_EMIT defaultIsLoopingChanged();
    announce();
}

void SettingsManager::setDefaultAutoPlayFiresImmediately(bool on)
{
    defaultAutoPlayFiresImmediately_ = on;
    writeBool(kDefaultAutoPlayKey, on);
    Q_EMIT defaultAutoPlayFiresImmediatelyChanged();
    announce();
}

void SettingsManager::setDefaultVideoGravity(const QString& gravity)
{
    defaultVideoGravity_ = gravity;
    writeText(kDefaultGravityKey, gravity);
    Q_EMIT defaultVideoGravityChanged();
    announce();
}

void SettingsManager::setAutoSaveInterval(std::int64_t minutes)
{
    autoSaveInterval_ = minutes;
    noteWrite(kAutoSaveIntervalKey, defaults_.setInteger(QString::fromLatin1(kAutoSaveIntervalKey), minutes));
    // Skipped before `attachHub` or after the hub is gone, matching the option's contract.
    if (manager_ && options_.rescheduleAutoSave)
        options_.rescheduleAutoSave();
    Q_EMIT autoSaveIntervalChanged();
    announce();
}

}  // namespace tv::app
