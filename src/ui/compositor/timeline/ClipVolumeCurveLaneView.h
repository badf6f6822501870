#pragma once
// ClipVolumeCurveLaneView: the green lane of a clip's volume keyframes,
// linear gain 0...2 over the band with unity in the middle, drawn over the
// clip's waveform; its reset clears them and sets unity. Main thread only.

#include "ui/compositor/timeline/ClipCurveLane.h"

namespace tv::ui {

class ClipVolumeCurveLaneView final : public ClipCurveLane {
public:
    // Paints the clip's waveform over the lane rectangle for the exposed
    // part, tinted as given (the track area owns the waveform strip).
    using WaveformPainter = std::function<void(QPainter&, const QRectF& laneRect, const QRectF& exposed,
                                               const QColor& tint, double opacity)>;

    ClipVolumeCurveLaneView(compositor::StageCompositorViewModel& viewModel, const model::Layer& layer,
                            double pixelsPerSecond, double laneHeight = kCurveLaneHeight);

    void setWaveformPainter(WaveformPainter painter) { waveformPainter_ = std::move(painter); }
    [[nodiscard]] model::KeyframeProperty property() const override { return model::KeyframeProperty::volume; }
    // "Remove Keyframes" of volume, then "Edit Layer" setting unity.
    void reset() override;

private:
    [[nodiscard]] CurveLaneStyle style() const override;
    [[nodiscard]] double staticValue() const override { return layer_.volume; }
    [[nodiscard]] QString readout(double value) const override;
    [[nodiscard]] QString keyframeTitle(const model::Keyframe& keyframe) const override;
    void paintBackdrop(QPainter& painter, const QRectF& laneRect, const QRectF& exposed) const override;
    void paintMiddleGuide(QPainter& painter, const QRectF& laneRect) const override;
    // The waveform arrives after the lane is drawn.
    [[nodiscard]] bool keepsPicture() const override { return !waveformPainter_; }

    WaveformPainter waveformPainter_;
};

}  // namespace tv::ui
