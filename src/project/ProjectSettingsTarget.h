#pragma once
// The application settings a project carries, as the settings manager holds
// them. Each setter assigns its setting with the change handling a user's
// change runs (storing it in the user defaults, re-applying the window level
// or colour depth, clamping go-to presets, re-arming auto-save). Implemented
// by the application shell. Main thread only.

#include "model/AppTheme.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tv::project {

class ProjectSettingsTarget {
public:
    virtual ~ProjectSettingsTarget() = default;

    [[nodiscard]] virtual model::AppTheme appTheme() = 0;
    [[nodiscard]] virtual double themeBrightness() = 0;
    [[nodiscard]] virtual double transitionDuration() = 0;  // seconds
    [[nodiscard]] virtual QString transitionType() = 0;
    [[nodiscard]] virtual bool isProjectOutputAlwaysOnTop() = 0;
    [[nodiscard]] virtual bool enable10BitRendering() = 0;
    [[nodiscard]] virtual std::vector<double> gotoPresets() = 0;  // seconds
    [[nodiscard]] virtual double defaultFadeInDuration() = 0;    // seconds
    [[nodiscard]] virtual double defaultFadeOutDuration() = 0;   // seconds
    [[nodiscard]] virtual bool defaultIsLooping() = 0;
    [[nodiscard]] virtual bool defaultAutoPlayFiresImmediately() = 0;
    [[nodiscard]] virtual QString defaultVideoGravity() = 0;
    // Minutes; 0 or less means auto-save is off.
    [[nodiscard]] virtual std::int64_t autoSaveInterval() = 0;

    virtual void setAppTheme(model::AppTheme theme) = 0;
    virtual void setThemeBrightness(double value) = 0;
    virtual void setTransitionDuration(double seconds) = 0;
    virtual void setTransitionType(const QString& type) = 0;
    virtual void setIsProjectOutputAlwaysOnTop(bool on) = 0;
    virtual void setEnable10BitRendering(bool on) = 0;
    virtual void setGotoPresets(std::vector<double> seconds) = 0;
    virtual void setDefaultFadeInDuration(double seconds) = 0;
    virtual void setDefaultFadeOutDuration(double seconds) = 0;
    virtual void setDefaultIsLooping(bool on) = 0;
    virtual void setDefaultAutoPlayFiresImmediately(bool on) = 0;
    virtual void setDefaultVideoGravity(const QString& gravity) = 0;
    virtual void setAutoSaveInterval(std::int64_t minutes) = 0;
};

}  // namespace tv::project
