#pragma once
// The operator's playout settings. Main thread only.
//
// Members after transitionDuration have inert defaults (auto-play waits,
// 8-bit output, normal window level, no back reference kept, no change
// ever reported).

#include "playout/Subscription.h"

#include <QString>

#include <functional>

namespace tv::playout {

class PlaylistManager;

class PlayoutSettings {
public:
    // The transition type that switches at once.
    static constexpr const char* kCutTransitionType = "cut";

    virtual ~PlayoutSettings() = default;

    // "cut", or a style the renderer mixes ("dissolve", "fade", "dipBlack", ...).
    [[nodiscard]] virtual QString transitionType() = 0;
    // Seconds of a timed transition.
    [[nodiscard]] virtual double transitionDuration() = 0;
    // Stored as the user's choice (external control sets them); inert by default.
    virtual void setTransitionType(const QString& type) { (void)type; }
    virtual void setTransitionDuration(double seconds) { (void)seconds; }

    // A new auto-play cue fires as soon as it is loaded.
    [[nodiscard]] virtual bool defaultAutoPlayFiresImmediately() { return false; }
    // The output windows render 10-bit wide gamut (Display P3) instead of 8-bit.
    [[nodiscard]] virtual bool enable10BitRendering() { return false; }
    // Windowed program outputs float above other windows.
    [[nodiscard]] virtual bool isProjectOutputAlwaysOnTop() { return false; }
    // The weak back reference; `hub` is not owned.
    virtual void attachHub(PlaylistManager& hub) { (void)hub; }
    // Calls `onChange` synchronously after each change of a setting, until
    // the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange)
    {
        (void)onChange;
        return {};
    }
};

}  // namespace tv::playout
