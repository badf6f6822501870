/*
 * Keeps per-editor view settings on the main thread. Canvas zoom and pan live here and announce
 * changes by signal, while row heights and zoom to fit read from or write to the editor. The theme
 * brightness is read from user defaults at the first colour request and then cached. The two
 * colour getters combine that brightness with the editor's current theme through the compositor
 * colour functions. compositorViewStateOf is how panel factories find the state for an editor.
 */
#include "ui/compositor/CompositorViewState.h"

#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineSnapping.h"
#include "model/CompositionTrack.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "ui/PanelServices.h"
#include "ui/compositor/CompositorThemeColors.h"

#include <algorithm>
#include <cmath>

namespace tv::ui {

CompositorViewState::CompositorViewState(compositor::StageCompositorViewModel& editor, Options options,
                                         QObject* parent)
    : QObject(parent), editor_(editor), options_(options)
{
    platform::requireMainThread("CompositorViewState");
}

CompositorViewState::~CompositorViewState() = default;

void CompositorViewState::setCanvasZoomScale(double value)
{
    platform::requireMainThread("setCanvasZoomScale");
    // NaN is rejected before clamping, since it would not clamp into range. Infinities clamp to a
    // bound, and so does 6, which gives 4.
    if (std::isnan(value))
        return;
    const double clamped = std::clamp(value, kMinCanvasZoomScale, kMaxCanvasZoomScale);
    // An unchanged value emits nothing, so listeners only hear real changes.
    if (clamped == canvasZoomScale_)
        return;
    canvasZoomScale_ = clamped;
    Q_EMIT canvasZoomScaleChanged();
}

void CompositorViewState::setCanvasPanOffset(QSizeF offset)
{
    platform::requireMainThread("setCanvasPanOffset");
    if (!std::isfinite(offset.width()) || !std::isfinite(offset.height()) || offset == canvasPanOffset_)
        return;
    canvasPanOffset_ = offset;
    Q_EMIT canvasPanOffsetChanged();
}

double CompositorViewState::trackLaneHeight(const model::CompositionTrack& track) const
{
    using compositor::UnfoldedCurveType;
    const compositor::StageCompositorViewModel::UnfoldedCurves& unfolded = editor_.unfoldedCurves();
    int tallest = 0;
    for (const auto& layer : track.layers) {
        const auto found = unfolded.find(layer.id);
        if (found == unfolded.end())
            continue;
        const auto applies = [&](UnfoldedCurveType type) { return compositor::curveAppliesTo(type, layer); };
        // Counts the unfolded curve types that apply to this layer; a layer with no unfolded entry
        // was skipped above.
        const auto lanes = static_cast<int>(std::count_if(found->second.begin(), found->second.end(), applies));
        tallest = std::max(tallest, lanes);
    }
    // Example: if the layer with the most applicable lanes has two, the row is the editor's row
    // height plus 2 × 58 points.
    return compositor::trackHeightPoints(editor_.trackHeight()) + kCurveLaneHeight * tallest;
}

void CompositorViewState::zoomToFit(double availableWidth)
{
    platform::requireMainThread("zoomToFit");
    if (!std::isfinite(availableWidth))
        return;
    editor_.setPixelsPerSecond(compositor::zoomToFitPixelsPerSecond(availableWidth, editor_.timeline().duration()));
}

double CompositorViewState::themeBrightness() const
{
    // Read once: a later change of the preference shows after a restart.
    if (!themeBrightness_) {
        platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
        // A missing key reads as 0.0, which is below the threshold, so dark themes then draw light
        // text.
        themeBrightness_ = defaults.doubleValue(QString::fromLatin1(kThemeBrightnessKey)).value_or(0.0);
    }
    return *themeBrightness_;
}

model::RgbaColor CompositorViewState::dividerColor() const
{
    return compositorDividerColor(editor_.appTheme(), themeBrightness());
}

model::RgbaColor CompositorViewState::primaryTextColor() const
{
    return compositorPrimaryTextColor(editor_.appTheme(), themeBrightness());
}

CompositorViewState* compositorViewStateOf(const PanelServices& services, compositor::StageCompositorViewModel* editor)
{
    // A null editor, or an unset lookup function, gives null instead of a call.
    if (!editor || !services.compositorViewState)
        return nullptr;
    return services.compositorViewState(*editor);
}

}  // namespace tv::ui
