/*
 * Supplies the volume lane on top of ClipCurveLane: its green look, percent read-outs, a waveform
 * backdrop drawn through a painter the host sets, a guide line marking unity, and a reset to gain
 * 1. The volume scale is 0...2, so gain 1 lies halfway up the band, which is where the middle
 * guide is drawn. Reset removes the volume keyframes inside a named edit and then sets the static
 * volume to 1.
 */
#include "ui/compositor/timeline/ClipVolumeCurveLaneView.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {
QColor volumeGreen() { return QColor::fromRgbF(0.18f, 0.88f, 0.35f); }
}  // namespace

ClipVolumeCurveLaneView::ClipVolumeCurveLaneView(compositor::StageCompositorViewModel& viewModel,
                                                 const model::Layer& layer, double pixelsPerSecond, double laneHeight)
    : ClipCurveLane(viewModel, layer, compositor::UnfoldedCurveType::volume, pixelsPerSecond, laneHeight)
{
}

CurveLaneStyle ClipVolumeCurveLaneView::style() const
{
    CurveLaneStyle look;
    look.laneColor = system_color::green();
    // The dots and the curve stroke use the fixed green from volumeGreen, while the lane colour
    // and the glow use the system green.
    look.dotColor = volumeGreen();
    look.glowColor = withAlpha(system_color::green(), 0.8);
    look.background = QColor::fromRgbF(0.04f, 0.18f, 0.08f, 0.92f);
    look.curveStroke = volumeGreen();
    look.edgeGuideAlpha = 0.12;
    look.badgeName = u"VOLUME"_s;
    look.addHelp = u"Add Volume Keyframe at Playhead"_s;
    look.resetText = u"Unity"_s;
    look.resetHelp = u"Reset Volume to Unity (100% / 0dB)"_s;
    return look;
}

// Gain 1.0 reads "100%", the top of the scale 2.0 reads "200%", and 0.5 reads "50%".
QString ClipVolumeCurveLaneView::readout(double value) const { return percentReadout(value); }

QString ClipVolumeCurveLaneView::keyframeTitle(const model::Keyframe& keyframe) const
{
    return percentKeyframeTitle(u"Volume Keyframe: "_s, keyframe);
}

void ClipVolumeCurveLaneView::paintBackdrop(QPainter& painter, const QRectF& laneRect, const QRectF& exposed) const
{
    // Until a painter is set, nothing is drawn behind the curve.
    if (waveformPainter_)
        waveformPainter_(painter, laneRect, exposed, system_color::green(), 0.18);
}

// Halving the full lane height gives the same y as the band's middle, because the band is inset
// equally above and below. With height 52 and inset 7, the band spans y 7...45 and both middles
// are y 26, the y of gain 1.
void ClipVolumeCurveLaneView::paintMiddleGuide(QPainter& painter, const QRectF& laneRect) const
{
    // Unity gain.
    const double middle = laneRect.top() + laneRect.height() / 2.0;
    painter.setPen(QPen(withAlpha(system_color::green(), 0.35), 1.0));
    painter.drawLine(QPointF(laneRect.left(), middle), QPointF(laneRect.right(), middle));
}

void ClipVolumeCurveLaneView::reset()
{
    // With no view model there is nothing to edit.
    if (!viewModel_)
        return;
    const QUuid layerID = layer_.id;
    // The keyframes are removed before the static volume is set, so the lane shows a flat line at
    // unity afterwards.
    viewModel_->performEdit(u"Remove Keyframes"_s, std::nullopt,
                            [&] { viewModel_->removeKeyframes(layerID, model::KeyframeProperty::volume); });
    viewModel_->editLayer(layerID, [](model::Layer& layer) { layer.volume = 1.0; });
}

}  // namespace tv::ui
