#pragma once
// SettingsManager: the operator's application preferences (theme and its
// brightness, the default transition, the output windows' level and colour
// depth, the GOTO presets, the new-cue defaults and the auto-save
// interval). Each value lives in the user defaults under its own name, is
// read once when the manager is made and written back on every assignment,
// which then runs its follow-up, also when the value does not change. The
// numbers (brightness and durations, which sliders drag many times a second)
// are written by the store's writer thread, so a drag never waits for the
// disk; the application's quit and the manager's end write what is still on
// its way. The
// hub reads them as its playout settings; the project files read and assign
// them as a project's settings block. Main thread only.

#include "app/PreferenceWriteReporter.h"
#include "playout/PlayoutSettings.h"
#include "project/ProjectSettingsTarget.h"

#include <QObject>
#include <QPointer>

#include <map>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::app {

class SettingsManager final : public QObject, public playout::PlayoutSettings, public project::ProjectSettingsTarget {
    Q_OBJECT

public:
    static constexpr const char* kAppThemeKey = "appTheme";
    static constexpr const char* kThemeBrightnessKey = "themeBrightness";
    static constexpr const char* kTransitionDurationKey = "transitionDuration";
    static constexpr const char* kTransitionTypeKey = "transitionType";
    static constexpr const char* kAlwaysOnTopKey = "isProjectOutputAlwaysOnTop";
    static constexpr const char* kTenBitKey = "enable10BitRendering";
    static constexpr const char* kGotoPresetsKey = "gotoPresets";
    static constexpr const char* kDefaultFadeInKey = "defaultFadeInDuration";
    static constexpr const char* kDefaultFadeOutKey = "defaultFadeOutDuration";
    static constexpr const char* kDefaultLoopingKey = "defaultIsLooping";
    static constexpr const char* kDefaultAutoPlayKey = "defaultAutoPlayFiresImmediately";
    static constexpr const char* kDefaultGravityKey = "defaultVideoGravity";
    static constexpr const char* kAutoSaveIntervalKey = "autoSaveInterval";

    static constexpr double kDefaultTransitionDuration = 1.0;  // seconds
    static constexpr const char* kDefaultTransitionType = "fade";
    static constexpr const char* kDefaultVideoGravity = "fit";
    static constexpr std::int64_t kDefaultAutoSaveInterval = 5;  // minutes
    static constexpr double kMinimumGotoPreset = 1;              // seconds
    static constexpr double kMaximumGotoPreset = 3600;           // seconds

    struct Options {
        platform::UserDefaults* defaults = nullptr;        // none: UserDefaults::standard()
        diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
        // Re-arms the project auto-save with the new interval; asked only
        // while the hub is alive. None: nothing to re-arm.
        std::function<void()> rescheduleAutoSave;
    };

    explicit SettingsManager(Options options);
    ~SettingsManager() override;

    // [10, 20, 30] when `stored` is absent, empty or holds anything but
    // numbers; otherwise each element clamped to 1...3600 (NaN: 3600).
    [[nodiscard]] static std::vector<double> loadedGotoPresets(const std::optional<QJsonArray>& stored);
    [[nodiscard]] static std::vector<double> clampedGotoPresets(const std::vector<double>& presets);

    // ---- playout::PlayoutSettings ----
    QString transitionType() override { return transitionType_; }
    double transitionDuration() override { return transitionDuration_; }
    bool defaultAutoPlayFiresImmediately() override { return defaultAutoPlayFiresImmediately_; }
    bool enable10BitRendering() override { return enable10BitRendering_; }
    bool isProjectOutputAlwaysOnTop() override { return isProjectOutputAlwaysOnTop_; }
    void attachHub(playout::PlaylistManager& hub) override;
    [[nodiscard]] playout::Subscription observeChanges(std::function<void()> onChange) override;

    // ---- project::ProjectSettingsTarget ----
    model::AppTheme appTheme() override { return appTheme_; }
    double themeBrightness() override { return themeBrightness_; }
    std::vector<double> gotoPresets() override { return gotoPresets_; }
    double defaultFadeInDuration() override { return defaultFadeInDuration_; }
    double defaultFadeOutDuration() override { return defaultFadeOutDuration_; }
    bool defaultIsLooping() override { return defaultIsLooping_; }
    QString defaultVideoGravity() override { return defaultVideoGravity_; }
    std::int64_t autoSaveInterval() override { return autoSaveInterval_; }

    void setAppTheme(model::AppTheme theme) override;
    void setThemeBrightness(double value) override;
    void setTransitionDuration(double seconds) override;
    void setTransitionType(const QString& type) override;
    void setIsProjectOutputAlwaysOnTop(bool on) override;
    void setEnable10BitRendering(bool on) override;
    void setGotoPresets(std::vector<double> seconds) override;
    void setDefaultFadeInDuration(double seconds) override;
    void setDefaultFadeOutDuration(double seconds) override;
    void setDefaultIsLooping(bool on) override;
    void setDefaultAutoPlayFiresImmediately(bool on) override;
    void setDefaultVideoGravity(const QString& gravity) override;
    void setAutoSaveInterval(std::int64_t minutes) override;

Q_SIGNALS:
    void appThemeChanged();
    void themeBrightnessChanged();
    void transitionDurationChanged();
    void transitionTypeChanged();
    void isProjectOutputAlwaysOnTopChanged();
    void enable10BitRenderingChanged();
    void gotoPresetsChanged();
    void defaultFadeInDurationChanged();
    void defaultFadeOutDurationChanged();
    void defaultIsLoopingChanged();
    void defaultAutoPlayFiresImmediatelyChanged();
    void defaultVideoGravityChanged();
    void autoSaveIntervalChanged();

private:
    void load();
    void noteWrite(const char* key, const model::Result<void>& written);
    void writeDouble(const char* key, double value);
    void writeBool(const char* key, bool value);
    void writeText(const char* key, const QString& value);
    // Left to the store's writer thread (see UserDefaults::setStringSoon):
    // for a change whose repaint must not wait for the disk.
    void writeTextSoon(const char* key, const QString& value);
    // Tells the observers, after the property's own signal.
    void announce();

    Options options_;
    platform::UserDefaults& defaults_;
    QPointer<playout::PlaylistManager> manager_;
    std::map<quint64, std::function<void()>> observers_;
    quint64 nextObserver_ = 0;
    PreferenceWriteReporter writeFailures_;

    model::AppTheme appTheme_ = model::AppTheme::darkMode;
    double themeBrightness_ = 0;
    double transitionDuration_ = kDefaultTransitionDuration;
    QString transitionType_;
    bool isProjectOutputAlwaysOnTop_ = false;
    bool enable10BitRendering_ = false;
    std::vector<double> gotoPresets_;
    double defaultFadeInDuration_ = 0;
    double defaultFadeOutDuration_ = 0;
    bool defaultIsLooping_ = false;
    bool defaultAutoPlayFiresImmediately_ = false;
    QString defaultVideoGravity_;
    std::int64_t autoSaveInterval_ = kDefaultAutoSaveInterval;
};

}  // namespace tv::app
