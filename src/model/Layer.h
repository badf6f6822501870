#pragma once
// One clip of a stage composition: a source cue placed on a track between an
// in-point and an out-point, with a rectangle on the canvas (fractions of
// the canvas, origin top-left), opacity, blend and scaling modes, rotation
// (degrees, clockwise), volume, fades, keyframe animation, effects, an
// optional projection warp and an audio channel matrix. The queries read the
// layer only, keep no cache and never fail. Plain value; any thread may use
// its own copy.

#include "model/AudioChannelMatrix.h"
#include "model/CueColor.h"
#include "model/Keyframe.h"
#include "model/KeyframeProperty.h"
#include "model/LayerBlendMode.h"
#include "model/LayerFX.h"
#include "model/LayerScalingMode.h"
#include "model/PlaylistItem.h"
#include "model/ProjectionWarpMesh.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::model {

struct Layer {
    QUuid id;
    PlaylistItem source;  // the cue whose media, input or generator the layer shows and plays
    double x = 0.0;       // left edge, fraction of the canvas width
    double y = 0.0;       // top edge, fraction of the canvas height
    double width = 1.0;   // fraction of the canvas width
    double height = 1.0;  // fraction of the canvas height
    double opacity = 1.0;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    LayerScalingMode scalingMode = LayerScalingMode::fit;
    double rotation = 0.0;  // degrees, positive clockwise
    double volume = 1.0;    // linear gain, 1 = unity
    bool isAudioMuted = false;
    bool isLocked = false;
    double timelineIn = 0.0;   // seconds on the composition timeline
    double timelineOut = 0.0;  // seconds on the composition timeline
    bool isLooping = false;    // looping layers never lengthen the composition
    qint64 zIndex = 0;         // higher lies above lower
    QString title;
    CueColor color = CueColor::none;
    QString subtitle;
    double fadeInDuration = 0.0;   // seconds after timelineIn; 0 or less = none
    double fadeOutDuration = 0.0;  // seconds before timelineOut; 0 or less = none
    std::vector<Keyframe> keyframes;  // all properties, any order; times from timelineIn
    LayerFX fx;
    std::optional<ProjectionWarpMesh> warpMesh;
    AudioChannelMatrix audioMatrix;

    // Out of line: with this many members, inline copies, moves and
    // destruction cost compile time in every file that copies one.
    Layer();
    Layer(const Layer&);
    Layer(Layer&&) noexcept;
    Layer& operator=(const Layer&);
    Layer& operator=(Layer&&) noexcept;
    ~Layer();

    // The value of `property` at composition time `time`: the static field
    // when the property has no keyframe, else the keyframe curve.
    [[nodiscard]] double animatedValue(KeyframeProperty property, double time) const;
    // The keyframes of `property` in ascending timeOffset; ties keep their list order.
    [[nodiscard]] std::vector<Keyframe> keyframesForProperty(KeyframeProperty property) const;
    [[nodiscard]] bool hasKeyframes(KeyframeProperty property) const;
    // Whether a keyframe of `property` lies within `tolerance` of `localTime`
    // (layer-local seconds, like timeOffset); the bound is inclusive.
    [[nodiscard]] bool hasKeyframeNear(KeyframeProperty property, double localTime, double tolerance) const;
    // The animated opacity scaled by the fade-in and fade-out envelope.
    [[nodiscard]] double effectiveOpacity(double time) const;
    // The source has sound: video, audio or composition.
    [[nodiscard]] bool hasAudio() const;
    // The source has a picture: every kind but audio, wait and group.
    [[nodiscard]] bool hasVisual() const;

    friend bool operator==(const Layer&, const Layer&) = default;

    // "source" is required; every other key is tolerant. A missing "id" gives a new one.
    [[nodiscard]] static Result<Layer> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

private:
    [[nodiscard]] double staticValue(KeyframeProperty property) const;
};

}  // namespace tv::model
