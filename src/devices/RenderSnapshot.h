#pragma once
// The render-state snapshot of the master program renderer: the values the
// main thread copies in (syncRenderSnapshot) and the transition state the
// render pass advances. Plain data; the renderer keeps one under its lock.

#include "devices/RenderStateSources.h"
#include "model/ActiveBuffer.h"

#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

namespace tv::devices {

// Subtitle band text when the on-air cue has no comment.
inline constexpr char kSubtitlesPlaceholder[] = "Subtitles / Closed Captions Preview";

// The A/B transition between the two program slots. Times are host-clock
// seconds; durations seconds.
struct TransitionState {
    double programOpacityA = 1.0;  // 0...1
    double programOpacityB = 0.0;
    double initiatedTime = 0.0;
    double startTime = 0.0;
    double duration = 0.0;
    double fadeInDuration = 0.0;
    model::ActiveBuffer src = model::ActiveBuffer::a;
    model::ActiveBuffer dest = model::ActiveBuffer::b;
    QString style = QStringLiteral("dissolve");
    bool isActive = false;
    bool hasReceivedFirstDestFrame = false;
};

struct RenderSnapshot {
    bool isBlackout = false;
    bool isFTB = false;
    bool showCueTimesOverlay = false;
    QString cueTimesText;
    bool showSubtitlesOverlay = false;
    QString subtitlesText;
    bool globalPatternOverlay = false;
    QString selectedTestPattern = QStringLiteral("ColorBars");
    QString currentRandomPattern = QStringLiteral("ColorBars");
    QString previousRandomPattern = QStringLiteral("ColorBars");
    double randomPatternTransitionStartTime = 0.0;
    bool animateTestPattern = false;
    QString monoscopeCustomText = QStringLiteral("MONOSCOPE PM5544");
    bool isKeystoneEnabled = false;
    QPointF warpTL{0.0, 0.0};
    QPointF warpTR{1.0, 0.0};
    QPointF warpBR{1.0, 1.0};
    QPointF warpBL{0.0, 1.0};
    std::optional<QUrl> activeImageURL;
    QString gravity = QStringLiteral("fit");
    double customScaleX = 1.0;
    double customScaleY = 1.0;
    TransitionState transition;
    double itemABrightness = 0.0;
    double itemAContrast = 1.0;
    double itemASaturation = 1.0;
    double itemBBrightness = 0.0;
    double itemBContrast = 1.0;
    double itemBSaturation = 1.0;
};

// The program time as "HH:MM:SS" of whole seconds: negative times count as
// 0, hours are not wrapped (360000 s gives "100:00:00").
[[nodiscard]] QString cueTimesText(double programTimeSeconds);

// Copies the sources into `snapshot` and returns whether a copied value
// differs from what was stored (texts by content, URLs by equality, doubles
// exactly). While a transition is active the opacities and the style are
// left alone, though a differing opacity still counts; the style never
// counts.
[[nodiscard]] bool syncRenderSnapshot(RenderSnapshot& snapshot, const RenderStateSources& sources);

}  // namespace tv::devices
