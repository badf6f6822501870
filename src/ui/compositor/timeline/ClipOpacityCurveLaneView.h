#pragma once
// ClipOpacityCurveLaneView: the red lane of a clip's opacity keyframes,
// values 0...1 over the band; its reset clears them and makes the clip
// fully opaque. Main thread only.

#include "ui/compositor/timeline/ClipCurveLane.h"

namespace tv::ui {

class ClipOpacityCurveLaneView final : public ClipCurveLane {
public:
    ClipOpacityCurveLaneView(compositor::StageCompositorViewModel& viewModel, const model::Layer& layer,
                             double pixelsPerSecond, double laneHeight = kCurveLaneHeight);

    [[nodiscard]] model::KeyframeProperty property() const override { return model::KeyframeProperty::opacity; }
    // "Remove Keyframes" of opacity, then "Edit Layer" setting it to 1.
    void reset() override;

private:
    [[nodiscard]] CurveLaneStyle style() const override;
    [[nodiscard]] double staticValue() const override { return layer_.opacity; }
    [[nodiscard]] QString readout(double value) const override;
    [[nodiscard]] QString keyframeTitle(const model::Keyframe& keyframe) const override;
};

}  // namespace tv::ui
