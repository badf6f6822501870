/*
 * Copies the renderer's sources into its snapshot field by field and reports whether any stored
 * value differed. Every field goes through assign, which writes only on inequality and raises one
 * shared changed flag. Absent optional sources fall back to fixed values: the unit-square corners,
 * the subtitle placeholder, neutral slot colours and, with no cue on air, the video-wall scaling.
 * It also formats the program clock for the cue-times band.
 */
#include "devices/RenderSnapshot.h"

#include <cmath>

namespace tv::devices {

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerMinute = 60;

// Stores `value` in `field`, noting whether it differed.
template <typename T>
void assign(T& field, const T& value, bool& changed)
{
    // A NaN double never equals itself, so a NaN source is rewritten and counts as a change on
    // every sync.
    if (!(field == value)) {
        changed = true;
        field = value;
    }
}

// Each missing coordinate takes the matching one of `unit`: with only tlx = 0.1 given, the
// top-left corner is (0.1, 0.0).
QPointF corner(const std::optional<double>& x, const std::optional<double>& y, QPointF unit)
{
    return {x.value_or(unit.x()), y.value_or(unit.y())};
}

}  // namespace

QString cueTimesText(double programTimeSeconds)
{
    // NaN, infinities and negative times give 0; 3725.9 s truncates to 3725 and prints as
    // 01:02:05.
    const double clamped = std::isfinite(programTimeSeconds) ? std::max(programTimeSeconds, 0.0) : 0.0;
    const auto seconds = static_cast<qint64>(std::trunc(clamped));
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / kSecondsPerHour),
                             static_cast<long long>(seconds % kSecondsPerHour / kSecondsPerMinute),
                             static_cast<long long>(seconds % kSecondsPerMinute));
}

bool syncRenderSnapshot(RenderSnapshot& snapshot, const RenderStateSources& sources)
{
    bool changed = false;
    const auto& cue = sources.onAirCue;

    std::optional<QUrl> imageURL;
    // A video cue or no cue leaves the URL empty, so going from an image cue to a video cue counts
    // as a change.
    if (cue && cue->isImage)
        imageURL = cue->url;
    assign(snapshot.activeImageURL, imageURL, changed);

    const QString subtitles =
        cue && !cue->comment.isEmpty() ? cue->comment : QString::fromLatin1(kSubtitlesPlaceholder);
    assign(snapshot.subtitlesText, subtitles, changed);
    assign(snapshot.cueTimesText, cueTimesText(sources.programTime), changed);

    // Default-constructed with every coordinate absent, so with no canvas output all four corners
    // fall back to the unit square.
    RenderStateSources::FirstCanvasKeystone keystone;
    if (sources.firstCanvasDisplay)
        keystone = *sources.firstCanvasDisplay;
    assign(snapshot.warpTL, corner(keystone.tlx, keystone.tly, {0.0, 0.0}), changed);
    assign(snapshot.warpTR, corner(keystone.trx, keystone.try_, {1.0, 0.0}), changed);
    assign(snapshot.warpBR, corner(keystone.brx, keystone.bry, {1.0, 1.0}), changed);
    assign(snapshot.warpBL, corner(keystone.blx, keystone.bly, {0.0, 1.0}), changed);

    assign(snapshot.isBlackout, sources.isBlackout, changed);
    assign(snapshot.isFTB, sources.isFTB, changed);
    assign(snapshot.showCueTimesOverlay, sources.showCueTimesOverlay, changed);
    assign(snapshot.showSubtitlesOverlay, sources.showSubtitlesOverlay, changed);
    assign(snapshot.globalPatternOverlay, sources.globalPatternOverlay, changed);
    assign(snapshot.selectedTestPattern, sources.selectedTestPattern, changed);
    assign(snapshot.currentRandomPattern, sources.currentRandomPattern, changed);
    assign(snapshot.previousRandomPattern, sources.previousRandomPattern, changed);
    assign(snapshot.randomPatternTransitionStartTime, sources.randomPatternTransitionStartTime, changed);
    assign(snapshot.animateTestPattern, sources.animateTestPattern, changed);
    assign(snapshot.monoscopeCustomText, sources.monoscopeCustomText, changed);
    assign(snapshot.isKeystoneEnabled, sources.isKeystoneEnabled, changed);

    // The on-air cue's scaling takes precedence; with no cue on air, the routing's video-wall
    // gravity and scales apply.
    if (cue) {
        assign(snapshot.gravity, cue->videoGravity, changed);
        assign(snapshot.customScaleX, cue->customScaleX, changed);
        assign(snapshot.customScaleY, cue->customScaleY, changed);
    } else {
        assign(snapshot.gravity, sources.videoWallGravity, changed);
        assign(snapshot.customScaleX, sources.videoWallCustomScaleX, changed);
        assign(snapshot.customScaleY, sources.videoWallCustomScaleY, changed);
    }

    TransitionState& transition = snapshot.transition;
    // Mid-transition the render pass owns the opacities: they are only compared, never written,
    // yet a difference still reports a change.
    if (transition.isActive) {
        changed = changed || transition.programOpacityA != sources.programOpacityA ||
                  transition.programOpacityB != sources.programOpacityB;
    } else {
        assign(transition.programOpacityA, sources.programOpacityA, changed);
        assign(transition.programOpacityB, sources.programOpacityB, changed);
        transition.style = sources.transitionType;  // never counts as a change
    }

    // A slot without a cue reads as neutral colour: brightness 0, contrast 1, saturation 1.
    const RenderStateSources::SlotColour colourA = sources.slotAColour.value_or(RenderStateSources::SlotColour{});
    const RenderStateSources::SlotColour colourB = sources.slotBColour.value_or(RenderStateSources::SlotColour{});
    assign(snapshot.itemABrightness, colourA.brightness, changed);
    assign(snapshot.itemAContrast, colourA.contrast, changed);
    assign(snapshot.itemASaturation, colourA.saturation, changed);
    assign(snapshot.itemBBrightness, colourB.brightness, changed);
    assign(snapshot.itemBContrast, colourB.contrast, changed);
    assign(snapshot.itemBSaturation, colourB.saturation, changed);
    return changed;
}

}  // namespace tv::devices
