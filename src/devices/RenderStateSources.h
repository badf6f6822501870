#pragma once
// What the master program renderer copies from playout, routing and the
// interface state after each change of them: a plain record the hub fills
// on the main thread. The renderer never reads a playout object itself.

#include "model/ActiveBuffer.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tv::devices {

struct RenderStateSources {
    // The cue of the program slot on air.
    struct OnAirCue {
        bool isImage = false;  // a still-image cue
        QUrl url;
        QString comment;
        QString videoGravity = QStringLiteral("fit");
        double customScaleX = 1.0;
        double customScaleY = 1.0;
    };
    // Colour controls of the cue on one program slot.
    struct SlotColour {
        double brightness = 0.0;
        double contrast = 1.0;
        double saturation = 1.0;
    };
    // Keystone coordinates of the first canvas output, normalised 0...1;
    // an absent one takes the unit square's.
    struct FirstCanvasKeystone {
        std::optional<double> tlx, tly, trx, try_, brx, bry, blx, bly;
    };

    std::optional<OnAirCue> onAirCue;
    std::optional<SlotColour> slotAColour;  // none: slot A has no cue
    std::optional<SlotColour> slotBColour;

    // Playout engine.
    bool isBlackout = false;
    bool isFTB = false;  // fade to black
    double programOpacityA = 1.0;
    double programOpacityB = 0.0;

    // Output routing. Gravity as "fit", "fill", "stretch" or "custom".
    std::optional<FirstCanvasKeystone> firstCanvasDisplay;  // none: no canvas output
    bool isKeystoneEnabled = false;
    QString videoWallGravity = QStringLiteral("fit");
    double videoWallCustomScaleX = 1.0;
    double videoWallCustomScaleY = 1.0;

    // Interface state.
    bool showCueTimesOverlay = false;
    bool showSubtitlesOverlay = false;
    bool globalPatternOverlay = false;
    QString selectedTestPattern = QStringLiteral("ColorBars");
    QString currentRandomPattern = QStringLiteral("ColorBars");
    QString previousRandomPattern = QStringLiteral("ColorBars");
    double randomPatternTransitionStartTime = 0.0;  // host-clock seconds
    bool animateTestPattern = false;
    QString monoscopeCustomText = QStringLiteral("MONOSCOPE PM5544");

    // Settings and time tracker.
    QString transitionType = QStringLiteral("dissolve");
    double programTime = 0.0;  // seconds
};

}  // namespace tv::devices
