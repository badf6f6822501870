#pragma once
// The operator's transition settings. Main thread only.

#include <QString>

namespace tv::playout {

class PlayoutSettings {
public:
    // The transition type that switches at once.
    static constexpr const char* kCutTransitionType = "cut";

    virtual ~PlayoutSettings() = default;

    // "cut", or a style the renderer mixes ("dissolve", "fade", "dipBlack", ...).
    [[nodiscard]] virtual QString transitionType() = 0;
    // Seconds of a timed transition.
    [[nodiscard]] virtual double transitionDuration() = 0;
};

}  // namespace tv::playout
