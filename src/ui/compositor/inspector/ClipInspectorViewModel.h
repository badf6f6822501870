#pragma once
// ClipInspectorViewModel: what the clip inspector shows of the selected
// compositor clip, as one plain state computed from a copy of its Layer,
// and the one edit path of its controls. Selected-clip field edits run at
// once through "Edit Layer"; the title, the sliders and warp points are
// handed to the next turn of the main loop (the layer found again by id,
// the model behind a QPointer); transforms, keyframes, the warp mesh and
// the audio matrix use the model's own named steps. A value that is no
// finite number is never handed on. Main thread only.

#include "compositor/LayerGeometry.h"
#include "model/AudioChannelMatrix.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "model/AudioMatrixPreset.h"
#include "model/CueColor.h"
#include "model/GeneratorPatternType.h"
#include "model/KeyframeEasing.h"
#include "model/LayerFX.h"
#include "model/KeyframeProperty.h"
#include "model/LayerBlendMode.h"
#include "model/LayerScalingMode.h"
#include "model/Layer.h"
#include "model/ProjectionWarpMesh.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

// Whether the keyframe toggle of a property sits on a keyframe at the
// playhead, or the property has keyframes elsewhere.
struct KeyframeToggleState {
    bool onKeyframe = false;
    bool hasKeyframes = false;
    QString helpText;  // "Add Width Keyframe at Playhead"
    friend bool operator==(const KeyframeToggleState&, const KeyframeToggleState&) = default;
};

[[nodiscard]] QString keyframePropertyTitle(model::KeyframeProperty property);
[[nodiscard]] KeyframeToggleState keyframeToggleState(const model::Layer& layer, model::KeyframeProperty property,
                                                      double scrubTime);
// The name of the first track holding the layer, else "—".
[[nodiscard]] QString trackNameOf(const model::CompositionTimeline& timeline, const QUuid& layerID);
// A router relays when its target track holds a clip that is no router.
[[nodiscard]] bool isRouterRouted(const model::CompositionTimeline& timeline, const std::optional<QUuid>& target);
// Sections by source kind: sound for video and audio files only.
[[nodiscard]] bool showsAudioSection(const model::Layer& layer);
// The X, Y, W and H fields' ranges on a canvas of cw x ch pixels: the
// position from one canvas before to two canvases after its corner, the
// size from one pixel to four canvases. Other properties: none.
struct FieldRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const FieldRange&, const FieldRange&) = default;
};
[[nodiscard]] std::optional<FieldRange> transformFieldRange(model::KeyframeProperty property, double canvasWidth,
                                                            double canvasHeight);
// "1920 × 1080 px": each side cut to a whole number (the native size) or
// rounded, halves away from zero (the clip on the canvas); "--" for a side
// that is no number, saturating past 64 bits.
[[nodiscard]] QString pixelSizeText(double width, double height, bool rounded);
// "layer:" + the canonical upper-case id.
[[nodiscard]] QString layerCoalesceKey(const QString& prefix, const QUuid& layerID);

struct ClipInspectorState {
    bool hasClip = false;
    QUuid layerID;
    QString title;
    model::CueColor color = model::CueColor::none;
    bool isLocked = false;
    bool showsAudio = false;
    bool showsAnimation = false;
    QString trackName;
    double timelineIn = 0;
    double timelineOut = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    bool isLooping = false;
    double opacity = 1;
    QString opacityText;
    model::LayerBlendMode blendMode = model::LayerBlendMode::normal;
    QString nativeSizeText;    // the source's native pixels
    QString canvasPixelsText;  // the stored size on the canvas, not the keyframed one
    model::LayerScalingMode scalingMode = model::LayerScalingMode::fit;
    double canvasWidth = 1920;
    double canvasHeight = 1080;
    // Animated at the playhead, in canvas pixels and degrees.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double rotation = 0;
    bool canResetRotation = false;
    std::array<KeyframeToggleState, 7> toggles{};  // by KeyframeProperty
    double volume = 1;
    bool isAudioMuted = false;
    bool warpEnabled = false;
    model::ProjectionWarpMesh warpMesh;  // the layer's, or the default
    QString warpDensity;                 // "" when no choice matches
    std::size_t keyframeCount = 0;
    // Chroma key, as stored.
    bool chromaKeyEnabled = false;
    bool keyIsGreen = true;
    bool keyIsBlue = false;
    double chromaTolerance = 0.28;
    double chromaSoftness = 0.12;
    double spillSuppression = 0.5;
    std::array<double, 6> grading{0, 1, 1, 0, 0, 0};  // by GradingControl
    bool hasActiveEffects = false;
    model::LayerFX fx;  // mask, vignette and motion blur are read from here
    // The source block.
    bool routerRouted = false;
    // The selected keyframe's, when it is one of this clip's; else ease in / out.
    model::KeyframeEasing currentEasing = model::KeyframeEasing::easeInOut;
};

class ClipInspectorViewModel {
public:
    // Non-owning; the model outlives the view or is watched through a QPointer.
    explicit ClipInspectorViewModel(compositor::StageCompositorViewModel* model);

    // Takes a new copy of the selected clip and computes what it shows.
    [[nodiscard]] ClipInspectorState refresh();
    // The copy the state was computed from; large parts (the channel
    // matrix) are read from it rather than copied into the state.
    [[nodiscard]] const std::optional<model::Layer>& shownLayer() const { return layer_; }
    [[nodiscard]] compositor::StageCompositorViewModel* model() const;

    // Both links live as long as the inspector.
    bool isProportionalScalingLocked = true;

    // ---- selected-clip field edits, at once ("Edit Layer") ----
    void editSelectedLayer(const std::function<void(model::Layer&)>& mutation);
    void setColor(model::CueColor color);
    void toggleLock();
    void setTimelineIn(double seconds);
    void setTimelineOut(double seconds);
    void setFadeIn(double seconds);
    void setFadeOut(double seconds);
    void setLooping(bool looping);
    void setBlendMode(model::LayerBlendMode mode);
    void setAudioMuted(bool muted);

    // ---- deferred to the next turn, by the shown clip's id ----
    void commitTitle(const QString& title);
    void adjustLayerProperty(model::KeyframeProperty property, double value);
    void updateWarpPoint(qint64 column, qint64 row, QPointF point);

    // ---- the model's own steps, on the shown clip ----
    void setPixelX(double pixels);
    void setPixelY(double pixels);
    void setPixelWidth(double pixels);
    void setPixelHeight(double pixels);
    void setRotation(double degrees);
    void resetRotation();
    void toggleKeyframe(model::KeyframeProperty property);
    void setWarpEnabled(bool enabled);
    void chooseWarpDensity(qint64 count);
    void resetWarpGrid();
    void toggleAudioCrosspoint(qint64 input, qint64 output);
    void applyAudioMatrixPreset(model::AudioMatrixPreset preset);
    void fitToCanvas();
    void fillToCanvas();
    void centerOnCanvas();
    void stretchToCanvas();
    void setNativeResolution();
    // The CANVAS FIT & FILL row: its own named steps, rotation back to 0
    // for the first two.
    void fillWholeCanvas();
    void fitNative();
    void centerLayer();
    void setScalingMode(model::LayerScalingMode mode);
    // Placement of the shown clip; alignment acts on the selection.
    void applyAspectRatio(compositor::StandardAspectRatio ratio);
    void applyPIPPreset(compositor::PIPPosition position);
    void alignSelection(compositor::LayerAlignment alignment);

    // ---- chroma key: "Adjust Layer FX" keyed by the shown clip; the
    // sliders' values are handed to the next turn ----
    void editLayerFX(const std::function<void(model::LayerFX&)>& mutation);
    void setChromaKeyEnabled(bool enabled);
    void setChromaKeyBlue(bool blue);
    enum class ChromaSlider { tolerance, softness, spill };
    void adjustChroma(ChromaSlider slider, double value);
    void adjustGrading(GradingControl control, double value);  // deferred, like the sliders
    void resetAllFX();  // "Reset Layer FX", its own step
    // The switches and the shape picker commit at once; the sliders are
    // handed to the next turn like the others.
    void setMotionBlurEnabled(bool enabled);
    void setMaskEnabled(bool enabled);
    void setMaskShape(model::MaskShape shape);
    void setMaskInverted(bool inverted);
    void setVignetteEnabled(bool enabled);
    enum class EffectSlider { maskFeather, maskCornerRadius, maskScaleX, maskScaleY, vignetteIntensity };
    void adjustEffect(EffectSlider slider, double value);

    // ---- the source, by selected-clip edits ----
    void setSequenceFrameRate(double rate);
    void setLiveSourceName(const QString& name);
    // `name`: the listed device's or server's label, none when it is not listed.
    void setCaptureDevice(const QString& deviceID, const std::optional<QString>& name);
    void setFrameShareServer(const QString& serverName, const std::optional<QString>& label);
    void setGeneratorPattern(model::GeneratorPatternType pattern);
    void setGeneratorColor(const QString& text);
    void setRouterTrack(const std::optional<QUuid>& trackID);
    void setRouterFallbackPattern(model::GeneratorPatternType pattern);
    void setRouterLabel(const QString& label);

    // ---- keyframes of the shown clip ----
    void jumpToPreviousKeyframe();
    void jumpToNextKeyframe();
    // The selected keyframe (a foreign one: nothing), else each keyframe
    // of the clip as its own step.
    void chooseEasing(model::KeyframeEasing easing);
    void clearAllKeyframes();

private:
    // A slider's value for one effect field, on the next turn, merged with
    // the drag's other steps into one "Adjust Layer FX".
    void adjustFXLater(double model::LayerFX::*field, double value);
    [[nodiscard]] std::optional<QUuid> shownID() const;
    void editWarp(const std::function<void(model::ProjectionWarpMesh&)>& change);

    QPointer<compositor::StageCompositorViewModel> model_;
    std::optional<model::Layer> layer_;
};

}  // namespace tv::ui
