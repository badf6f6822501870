#include "ui/compositor/timeline/ClipAnimationCurveLaneView.h"

#include "ui/common/ThemeColors.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

QString animationPropertyMenuText(model::KeyframeProperty property)
{
    switch (property) {
    case model::KeyframeProperty::scaleX:
        return u"Width / Scale X"_s;
    case model::KeyframeProperty::scaleY:
        return u"Height / Scale Y"_s;
    default:
        return model::displayName(property);
    }
}

ClipAnimationCurveLaneView::ClipAnimationCurveLaneView(compositor::StageCompositorViewModel& viewModel,
                                                       const model::Layer& layer, double pixelsPerSecond,
                                                       double laneHeight)
    : ClipCurveLane(viewModel, layer, compositor::UnfoldedCurveType::animation, pixelsPerSecond, laneHeight)
{
}

void ClipAnimationCurveLaneView::setActiveProperty(model::KeyframeProperty property)
{
    if (property == activeProperty_)
        return;
    cancelGesture();
    activeProperty_ = property;
    repaint();
}

CurveLaneStyle ClipAnimationCurveLaneView::style() const
{
    CurveLaneStyle look;
    look.laneColor = system_color::cyan();
    look.dotColor = system_color::cyan();
    look.glowColor = withAlpha(system_color::cyan(), 0.8);
    look.background = QColor::fromRgbF(0.04f, 0.12f, 0.22f, 0.92f);
    look.curveStroke = withAlpha(system_color::cyan(), 0.95);
    look.edgeGuideAlpha = 0.12;
    look.middleGuideAlpha = 0.06;
    look.badgeName = model::displayName(activeProperty_).toUpper();
    look.addHelp = u"Add Animation Keyframe at Playhead"_s;
    look.resetText = u"Clear"_s;
    look.resetHelp = u"Clear Keyframes for this Property"_s;
    return look;
}

CurveLaneScale ClipAnimationCurveLaneView::scale() const { return curveLaneScale(activeProperty_); }

double ClipAnimationCurveLaneView::staticValue() const
{
    switch (activeProperty_) {
    case model::KeyframeProperty::positionX:
        return layer_.x;
    case model::KeyframeProperty::positionY:
        return layer_.y;
    case model::KeyframeProperty::scaleX:
        return layer_.width;
    case model::KeyframeProperty::scaleY:
        return layer_.height;
    default:
        return layer_.rotation;
    }
}

QString ClipAnimationCurveLaneView::readout(double value) const { return decimalReadout(value); }

QString ClipAnimationCurveLaneView::keyframeTitle(const model::Keyframe& keyframe) const
{
    return animationKeyframeTitle(keyframe);
}

void ClipAnimationCurveLaneView::writeKeyframesAt(double timeOffset, double value)
{
    const std::optional<model::KeyframeProperty> partner = partnerProperty(activeProperty_);
    if (!partner) {
        writeKeyframe(activeProperty_, timeOffset, value);
        return;
    }
    // The partner's value is read before anything changes; X (or width) is
    // always written first, so both halves land at one time.
    const double partnerValue = layer_.animatedValue(*partner, layer_.timelineIn + timeOffset);
    const bool activeFirst = activeProperty_ == model::KeyframeProperty::positionX ||
                             activeProperty_ == model::KeyframeProperty::scaleX;
    if (activeFirst) {
        writeKeyframe(activeProperty_, timeOffset, value);
        writeKeyframe(*partner, timeOffset, partnerValue);
    } else {
        writeKeyframe(*partner, timeOffset, partnerValue);
        writeKeyframe(activeProperty_, timeOffset, value);
    }
}

void ClipAnimationCurveLaneView::writeKeyframesAtPlayhead(double timeOffset)
{
    const double playhead = viewModel_ ? viewModel_->scrubTime() : 0.0;
    const std::optional<model::KeyframeProperty> partner = partnerProperty(activeProperty_);
    if (!partner) {
        writeKeyframe(activeProperty_, timeOffset, layer_.animatedValue(activeProperty_, playhead));
        return;
    }
    const bool activeFirst = activeProperty_ == model::KeyframeProperty::positionX ||
                             activeProperty_ == model::KeyframeProperty::scaleX;
    const model::KeyframeProperty first = activeFirst ? activeProperty_ : *partner;
    const model::KeyframeProperty second = activeFirst ? *partner : activeProperty_;
    const double a = layer_.animatedValue(first, playhead);
    const double b = layer_.animatedValue(second, playhead);
    writeKeyframe(first, timeOffset, a);
    writeKeyframe(second, timeOffset, b);
}

void ClipAnimationCurveLaneView::reset()
{
    if (!viewModel_)
        return;
    const QUuid layerID = layer_.id;
    const model::KeyframeProperty property = activeProperty_;
    viewModel_->performEdit(u"Remove Keyframes"_s, std::nullopt,
                            [&] { viewModel_->removeKeyframes(layerID, property); });
}

std::unique_ptr<QMenu> ClipAnimationCurveLaneView::propertyMenu(QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    auto* group = new QActionGroup(menu.get());
    // The menu may outlive the lane (the host rebuilds lanes as clips go).
    auto alive = std::weak_ptr<bool>(alive_);
    for (const model::KeyframeProperty property : kProperties) {
        QAction* action = menu->addAction(animationPropertyMenuText(property));
        action->setCheckable(true);
        action->setChecked(property == activeProperty_);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, action, [this, alive, property] {
            if (!alive.expired())
                setActiveProperty(property);
        });
    }
    return menu;
}

void ClipAnimationCurveLaneView::badgePressed(const CurveLanePointer& pointer, QWidget* menuParent)
{
    QMenu* menu = propertyMenu(menuParent).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(pointer.globalPosition);
}

}  // namespace tv::ui
