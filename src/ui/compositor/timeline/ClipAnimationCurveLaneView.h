#pragma once
// ClipAnimationCurveLaneView: the cyan lane of a clip's transform keyframes,
// one property at a time, chosen in the badge's menu. Position and size
// keyframes are written in pairs (X with Y, width with height) so both
// halves of a canvas waypoint stay at one time, and a dragged one takes
// its partner along in time. Its clear button only removes keyframes.
// Main thread only.

#include "ui/compositor/timeline/ClipCurveLane.h"

#include <array>
#include <memory>

namespace tv::ui {

class ClipAnimationCurveLaneView final : public ClipCurveLane {
public:
    // The properties of the menu, in its order.
    static constexpr std::array<model::KeyframeProperty, 5> kProperties = {
        model::KeyframeProperty::positionX, model::KeyframeProperty::positionY, model::KeyframeProperty::scaleX,
        model::KeyframeProperty::scaleY, model::KeyframeProperty::rotation};

    ClipAnimationCurveLaneView(compositor::StageCompositorViewModel& viewModel, const model::Layer& layer,
                               double pixelsPerSecond, double laneHeight = kCurveLaneHeight);

    [[nodiscard]] model::KeyframeProperty property() const override { return activeProperty_; }
    // View state: changes nothing in the composition.
    void setActiveProperty(model::KeyframeProperty property);
    // "Remove Keyframes" of the property shown; the static value stays.
    void reset() override;
    // The badge's menu: one checkable entry per property.
    [[nodiscard]] std::unique_ptr<QMenu> propertyMenu(QWidget* parent);

private:
    [[nodiscard]] CurveLaneStyle style() const override;
    [[nodiscard]] CurveLaneScale scale() const override;
    [[nodiscard]] double staticValue() const override;
    [[nodiscard]] QString readout(double value) const override;
    [[nodiscard]] QString keyframeTitle(const model::Keyframe& keyframe) const override;
    void writeKeyframesAt(double timeOffset, double value) override;
    void writeKeyframesAtPlayhead(double timeOffset) override;
    void badgePressed(const CurveLanePointer& pointer, QWidget* menuParent) override;
    [[nodiscard]] bool dragsPartner() const override { return true; }

    model::KeyframeProperty activeProperty_ = model::KeyframeProperty::positionX;
    // Expires with the lane; the property menu's entries check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The menu entry of a property: "Position X", ..., "Width / Scale X", "Rotation".
[[nodiscard]] QString animationPropertyMenuText(model::KeyframeProperty property);

}  // namespace tv::ui
