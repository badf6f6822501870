/*
 * Supplies the opacity lane on top of ClipCurveLane, which is built here for the opacity curve
 * type: its red look, percent read-outs and reset. Reset takes two steps. It first removes the
 * opacity keyframes inside a named edit, then sets the layer's static opacity to 1, so the curve
 * falls back to a flat line at full opacity.
 */
#include "ui/compositor/timeline/ClipOpacityCurveLaneView.h"

#include "ui/common/ThemeColors.h"

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

ClipOpacityCurveLaneView::ClipOpacityCurveLaneView(compositor::StageCompositorViewModel& viewModel,
                                                   const model::Layer& layer, double pixelsPerSecond,
                                                   double laneHeight)
    : ClipCurveLane(viewModel, layer, compositor::UnfoldedCurveType::opacity, pixelsPerSecond, laneHeight)
{
}

CurveLaneStyle ClipOpacityCurveLaneView::style() const
{
    CurveLaneStyle look;
    look.laneColor = system_color::red();
    look.dotColor = system_color::red();
    look.glowColor = withAlpha(system_color::red(), 0.8);
    look.background = QColor::fromRgbF(0.20f, 0.04f, 0.04f, 0.92f);
    look.curveStroke = withAlpha(system_color::red(), 0.95);
    look.edgeGuideAlpha = 0.15;
    look.middleGuideAlpha = 0.08;
    look.badgeName = u"OPACITY"_s;
    look.addHelp = u"Add Opacity Keyframe at Playhead"_s;
    look.resetText = u"Reset"_s;
    look.resetHelp = u"Reset Opacity to 100%"_s;
    return look;
}

// Opacity 0.5 reads "50%", and 0.999 reads "99%" because only the integer part is kept.
QString ClipOpacityCurveLaneView::readout(double value) const { return percentReadout(value); }

QString ClipOpacityCurveLaneView::keyframeTitle(const model::Keyframe& keyframe) const
{
    return percentKeyframeTitle(u"Opacity Keyframe: "_s, keyframe);
}

void ClipOpacityCurveLaneView::reset()
{
    // With no view model there is nothing to edit, and the lane stays as it is.
    if (!viewModel_)
        return;
    // Both edits address the layer by this id, taken once before either runs.
    const QUuid layerID = layer_.id;
    // The keyframes go first. Once they are gone, the curve follows the static value, which the
    // next edit sets to 1.
    viewModel_->performEdit(u"Remove Keyframes"_s, std::nullopt,
                            [&] { viewModel_->removeKeyframes(layerID, model::KeyframeProperty::opacity); });
    viewModel_->editLayer(layerID, [](model::Layer& layer) { layer.opacity = 1.0; });
}

}  // namespace tv::ui
