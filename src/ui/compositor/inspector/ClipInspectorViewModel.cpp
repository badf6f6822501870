// The clip inspector's state and edit path.

#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "media/GeneratorPatternRenderer.h"
#include "platform/MainThread.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/WarpMeshEditorRules.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace tv::ui {

namespace {

// A keyframe this close to the playhead is the one the toggle stands on.
constexpr double kToggleTolerance = 0.05;  // seconds
// Below this the native aspect would blow the linked size up.
constexpr double kMinimumLinkedAspect = 0.001;
// A rotation nearer zero than this shows "Reset" dimmed.
constexpr double kResetRotationThreshold = 0.01;  // degrees

using compositor::StageCompositorViewModel;

// Runs `work` on the next turn of the main loop while the model lives.
void onNextTurn(StageCompositorViewModel* model, std::function<void(StageCompositorViewModel&)> work)
{
    // The guard is taken before queuing so that, when the work finally runs, a model destroyed in
    // the meantime reads as null and the work is skipped rather than run on a dangling object.
    QPointer<StageCompositorViewModel> guarded(model);
    QMetaObject::invokeMethod(
        model,
        [guarded, work = std::move(work)] {
            // Only a live model gets the work. Callers reach here through shownID(), which already
            // required the model to be alive when the call was queued.
            if (guarded)
                work(*guarded);
        },
        Qt::QueuedConnection);
}

// Returns `fallback` for NaN and both infinities, so a broken aspect ratio never flows into the
// linked-size arithmetic below.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// The size properties are titled by what the field shows, so scaleX reads "Width" and scaleY reads
// "Height", matching the inspector's W and H fields.
QString keyframePropertyTitle(model::KeyframeProperty property)
{
    switch (property) {
    case model::KeyframeProperty::opacity:
        return QStringLiteral("Opacity");
    case model::KeyframeProperty::positionX:
        return QStringLiteral("Position X");
    case model::KeyframeProperty::positionY:
        return QStringLiteral("Position Y");
    case model::KeyframeProperty::scaleX:
        return QStringLiteral("Width");
    case model::KeyframeProperty::scaleY:
        return QStringLiteral("Height");
    case model::KeyframeProperty::rotation:
        return QStringLiteral("Rotation");
    case model::KeyframeProperty::volume:
        return QStringLiteral("Volume");
    }
    // Reached only for a value outside the listed enumerators; it yields an empty title, so the
    // help text degrades to "Add  Keyframe at Playhead".
    return {};
}

KeyframeToggleState keyframeToggleState(const model::Layer& layer, model::KeyframeProperty property, double scrubTime)
{
    KeyframeToggleState state;
    // The playhead is on the timeline but keyframes are clip-local. For example, a clip entering
    // at 10 s with the playhead at 12 s is checked near 2 s, within 0.05 s either way.
    state.onKeyframe = layer.hasKeyframeNear(property, scrubTime - layer.timelineIn, kToggleTolerance);
    state.hasKeyframes = layer.hasKeyframes(property);
    // The verb follows onKeyframe: standing on a keyframe offers removal, anywhere else offers
    // adding one.
    state.helpText = (state.onKeyframe ? QStringLiteral("Remove ") : QStringLiteral("Add ")) +
                     keyframePropertyTitle(property) + QStringLiteral(" Keyframe at Playhead");
    return state;
}

QString trackNameOf(const model::CompositionTimeline& timeline, const QUuid& layerID)
{
    // Tracks and layers are scanned in timeline order and the first track holding the id wins. A
    // layer found nowhere falls through to kNoTrackName.
    for (const auto& track : timeline.tracks) {
        for (const auto& layer : track.layers) {
            if (layer.id == layerID)
                return track.name;
        }
    }
    return QString::fromUtf8(kNoTrackName);
}

bool isRouterRouted(const model::CompositionTimeline& timeline, const std::optional<QUuid>& target)
{
    if (!target)
        return false;
    // Only the first track whose id matches is examined, because the lambda's result is returned
    // at once. A matching track with no layers, or holding only routers, yields false.
    for (const auto& track : timeline.tracks) {
        if (track.id != *target)
            continue;
        return std::any_of(track.layers.begin(), track.layers.end(), [](const model::Layer& layer) {
            return layer.source.mediaType != model::MediaType::trackRouter;
        });
    }
    return false;
}

bool showsAudioSection(const model::Layer& layer)
{
    // Every other media type, such as generators, captures or routers, hides the audio section.
    return layer.source.mediaType == model::MediaType::video || layer.source.mediaType == model::MediaType::audio;
}

std::optional<FieldRange> transformFieldRange(model::KeyframeProperty property, double canvasWidth,
                                              double canvasHeight)
{
    // A non-finite or sub-pixel canvas side is treated as 1 pixel, so the ranges stay ordered and
    // non-empty. A NaN width gives positionX a range of -1 to 2.
    const double cw = std::isfinite(canvasWidth) ? std::max(canvasWidth, 1.0) : 1.0;
    const double ch = std::isfinite(canvasHeight) ? std::max(canvasHeight, 1.0) : 1.0;
    switch (property) {
    case model::KeyframeProperty::positionX:
        // On a 1920-pixel-wide canvas this is -1920 to 3840. The position may start one canvas
        // left of the origin and run to two canvases right of it.
        return FieldRange{-cw, 2 * cw};
    case model::KeyframeProperty::positionY:
        return FieldRange{-ch, 2 * ch};
    case model::KeyframeProperty::scaleX:
        // On a 1920-pixel-wide canvas the width runs from 1 to 7680 pixels. The lower bound is one
        // pixel, not zero, whatever the canvas size.
        return FieldRange{1, 4 * cw};
    case model::KeyframeProperty::scaleY:
        return FieldRange{1, 4 * ch};
    case model::KeyframeProperty::opacity:
    case model::KeyframeProperty::rotation:
    case model::KeyframeProperty::volume:
        break;
    }
    return std::nullopt;
}

QString pixelSizeText(double width, double height, bool rounded)
{
    // Each side is formatted on its own, so one non-finite side shows "--" while the other still
    // shows its number.
    const auto side = [rounded](double value) {
        if (!std::isfinite(value))
            return QStringLiteral("--");
        // With `rounded`, 959.6 becomes 960 before truncation. Without it, the fractional part is
        // simply cut by saturatingTruncate.
        return QString::number(saturatingTruncate(rounded ? std::round(value) : value));
    };
    return side(width) + QStringLiteral(" \u00D7 ") + side(height) + QStringLiteral(" px");
}

QString layerCoalesceKey(const QString& prefix, const QUuid& layerID)
{
    // The id is rendered without braces and upper-cased, so the same layer always yields the same
    // key whatever QUuid's default casing. Edits sharing a prefix and layer share a key.
    return prefix + layerID.toString(QUuid::WithoutBraces).toUpper();
}

ClipInspectorViewModel::ClipInspectorViewModel(StageCompositorViewModel* model) : model_(model) {}

StageCompositorViewModel* ClipInspectorViewModel::model() const { return model_; }

std::optional<QUuid> ClipInspectorViewModel::shownID() const
{
    // Both are required: layer_ is the copy from the last refresh(), and model_ becomes null once
    // the QPointer sees the model destroyed. Every "shown clip" action starts here.
    if (!layer_ || !model_)
        return std::nullopt;
    return layer_->id;
}

ClipInspectorState ClipInspectorViewModel::refresh()
{
    // Aborts or reports via the platform check when called off the main thread; the selection and
    // timeline are read without locking.
    platform::requireMainThread("ClipInspectorViewModel::refresh");
    ClipInspectorState state;
    // A destroyed model is treated as no selection.
    const model::Layer* selected = model_ ? model_->selectedLayer() : nullptr;
    if (!selected) {
        // Clearing the copy here makes shownID() empty, so every shown-clip action is a no-op
        // until a clip is selected and refreshed again. The returned state keeps hasClip false
        // with its defaults.
        layer_.reset();
        return state;
    }
    layer_ = *selected;  // assigned in place: the matrix's nodes are reused
    const model::Layer& layer = *layer_;
    const double time = model_->scrubTime();
    state.hasClip = true;
    state.layerID = layer.id;
    state.title = layer.title;
    state.color = layer.color;
    state.isLocked = layer.isLocked;
    state.showsAudio = showsAudioSection(layer);
    state.showsAnimation = !layer.keyframes.empty();
    state.keyframeCount = layer.keyframes.size();
    state.trackName = trackNameOf(model_->timeline(), layer.id);
    state.timelineIn = layer.timelineIn;
    state.timelineOut = layer.timelineOut;
    state.fadeIn = layer.fadeInDuration;
    state.fadeOut = layer.fadeOutDuration;
    state.isLooping = layer.isLooping;
    state.opacity = layer.animatedValue(model::KeyframeProperty::opacity, time);
    state.opacityText = percentText(state.opacity);
    state.blendMode = layer.blendMode;
    // The canvas sides are clamped to at least 1 so the pixel conversions below never multiply by
    // zero or a negative size.
    state.canvasWidth = std::max(model_->canvasWidth(), 1);
    state.canvasHeight = std::max(model_->canvasHeight(), 1);
    const QSize native = model_->nativeSize(layer.source);
    state.nativeSizeText = pixelSizeText(native.width(), native.height(), false);
    // This uses the layer's stored normalized size, not the keyframed value. A stored width of 0.5
    // on a 1920 canvas shows 960.
    state.canvasPixelsText = pixelSizeText(layer.width * state.canvasWidth, layer.height * state.canvasHeight, true);
    state.scalingMode = layer.scalingMode;
    // animatedValue gives the normalized value at the playhead, which is scaled to canvas pixels.
    // For example, 0.25 on a 1080-high canvas gives y = 270.
    state.x = layer.animatedValue(model::KeyframeProperty::positionX, time) * state.canvasWidth;
    state.y = layer.animatedValue(model::KeyframeProperty::positionY, time) * state.canvasHeight;
    state.width = layer.animatedValue(model::KeyframeProperty::scaleX, time) * state.canvasWidth;
    state.height = layer.animatedValue(model::KeyframeProperty::scaleY, time) * state.canvasHeight;
    state.rotation = layer.animatedValue(model::KeyframeProperty::rotation, time);
    // Rotations within 0.01° of zero, either sign, leave Reset dimmed; 0.02° or -0.02° enables it.
    state.canResetRotation = std::abs(state.rotation) > kResetRotationThreshold;
    // Toggles are indexed by the enum's underlying value. at() throws if a property's value falls
    // outside the 7-slot array, rather than writing past it.
    for (const auto property : model::kAllKeyframeProperties)
        state.toggles.at(static_cast<std::size_t>(property)) = keyframeToggleState(layer, property, time);
    state.volume = layer.animatedValue(model::KeyframeProperty::volume, time);
    state.isAudioMuted = layer.isAudioMuted;
    // A layer without a mesh reports warp off and keeps the state's default mesh, so the density
    // text below is computed from that default grid.
    state.warpEnabled = layer.warpMesh && layer.warpMesh->isEnabled;
    if (layer.warpMesh)
        state.warpMesh = *layer.warpMesh;
    state.warpDensity = warpDensityText(state.warpMesh.columns, state.warpMesh.rows);
    state.chromaKeyEnabled = layer.fx.isChromaKeyEnabled;
    // Both flags compare against the two stock key colours, so a custom key colour leaves both
    // false.
    state.keyIsGreen = layer.fx.chromaKeyColor == model::ChromaKeyColor::green();
    state.keyIsBlue = layer.fx.chromaKeyColor == model::ChromaKeyColor::blue();
    state.chromaTolerance = layer.fx.chromaTolerance;
    state.chromaSoftness = layer.fx.chromaSoftness;
    state.spillSuppression = layer.fx.spillSuppression;
    // The order must match GradingControl's enumerators, because the array is read by that enum.
    state.grading = {layer.fx.brightness, layer.fx.contrast, layer.fx.saturation,
                     layer.fx.hue,        layer.fx.temperature, layer.fx.blurRadius};
    state.hasActiveEffects = layer.fx.hasActiveEffects();
    state.fx = layer.fx;
    state.routerRouted = isRouterRouted(model_->timeline(), layer.source.routerTrackID);
    // The easing is taken only when the selected keyframe belongs to this layer. A keyframe
    // selected on another clip leaves the ease-in/out default.
    if (const auto& selectedKeyframe = model_->selectedKeyframeID()) {
        const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                        [&](const model::Keyframe& k) { return k.id == *selectedKeyframe; });
        if (found != layer.keyframes.end())
            state.currentEasing = found->easing;
    }
    return state;
}

// ---- selected-clip field edits ----

void ClipInspectorViewModel::editSelectedLayer(const std::function<void(model::Layer&)>& mutation)
{
    // This works from the model's current selection, not from the shown copy, so it acts even
    // before refresh() has run or after the selection has moved on.
    if (!model_ || !model_->selectedLayerID())
        return;
    const QUuid id = *model_->selectedLayerID();
    StageCompositorViewModel* model = model_;
    // Every selected-clip field edit shares the "layer:" key for this layer, as does commitTitle.
    // The mutation is captured by reference and applied inside the edit.
    model->performEdit(QStringLiteral("Edit Layer"), layerCoalesceKey(QStringLiteral("layer:"), id),
                       [&] { model->mutateLayer(id, mutation); });
}

void ClipInspectorViewModel::setColor(model::CueColor color)
{
    editSelectedLayer([color](model::Layer& layer) { layer.color = color; });
}

void ClipInspectorViewModel::toggleLock()
{
    editSelectedLayer([](model::Layer& layer) { layer.isLocked = !layer.isLocked; });
}

void ClipInspectorViewModel::setTimelineIn(double seconds)
{
    // A non-finite value drops the edit entirely. A negative one is clamped to 0, so -3 s becomes
    // 0 s.
    if (std::isfinite(seconds))
        editSelectedLayer([seconds](model::Layer& layer) { layer.timelineIn = std::max(seconds, 0.0); });
}

void ClipInspectorViewModel::setTimelineOut(double seconds)
{
    if (std::isfinite(seconds))
        editSelectedLayer([seconds](model::Layer& layer) { layer.timelineOut = std::max(seconds, 0.0); });
}

void ClipInspectorViewModel::setFadeIn(double seconds)
{
    if (std::isfinite(seconds))
        editSelectedLayer([seconds](model::Layer& layer) { layer.fadeInDuration = std::max(seconds, 0.0); });
}

void ClipInspectorViewModel::setFadeOut(double seconds)
{
    if (std::isfinite(seconds))
        editSelectedLayer([seconds](model::Layer& layer) { layer.fadeOutDuration = std::max(seconds, 0.0); });
}

void ClipInspectorViewModel::setLooping(bool looping)
{
    editSelectedLayer([looping](model::Layer& layer) { layer.isLooping = looping; });
}

void ClipInspectorViewModel::setBlendMode(model::LayerBlendMode mode)
{
    editSelectedLayer([mode](model::Layer& layer) { layer.blendMode = mode; });
}

void ClipInspectorViewModel::setAudioMuted(bool muted)
{
    editSelectedLayer([muted](model::Layer& layer) { layer.isAudioMuted = muted; });
}

// ---- deferred edits ----

void ClipInspectorViewModel::commitTitle(const QString& title)
{
    // The id is fixed now, so the title lands on the clip that was shown when it was committed,
    // even if the selection changes before the next turn.
    const auto id = shownID();
    if (!id)
        return;
    // The id and title are copied into the queued lambda. The edit re-finds the layer by id
    // through mutateLayer rather than touching layer_.
    onNextTurn(model_, [id = *id, title](StageCompositorViewModel& model) {
        model.performEdit(QStringLiteral("Edit Layer"), layerCoalesceKey(QStringLiteral("layer:"), id),
                          [&] { model.mutateLayer(id, [&](model::Layer& layer) { layer.title = title; }); });
    });
}

void ClipInspectorViewModel::adjustLayerProperty(model::KeyframeProperty property, double value)
{
    const auto id = shownID();
    if (!id || !std::isfinite(value))
        return;
    // The property and value are carried by value to the next turn. Non-finite values were already
    // rejected above, so nothing invalid is queued.
    onNextTurn(model_, [id = *id, property, value](StageCompositorViewModel& model) {
        model.adjustProperty(id, property, std::nullopt, value);
    });
}

void ClipInspectorViewModel::updateWarpPoint(qint64 column, qint64 row, QPointF point)
{
    const auto id = shownID();
    // Either coordinate being NaN or infinite drops the whole update.
    if (!id || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    onNextTurn(model_, [id = *id, column, row, point](StageCompositorViewModel& model) {
        // It shares the "warp:" key with editWarp, so queued point drags and immediate mesh edits
        // of the same layer carry one key.
        model.performEdit(QStringLiteral("Edit Warp Mesh"), layerCoalesceKey(QStringLiteral("warp:"), id), [&] {
            model.editWarpMesh(id, [&](model::ProjectionWarpMesh& mesh) { mesh.setControlPoint(column, row, point); });
        });
    });
}

// ---- transforms ----

void ClipInspectorViewModel::setPixelX(double pixels)
{
    const auto id = shownID();
    if (!id || !std::isfinite(pixels))
        return;
    compositor::FrameChange change;
    // Pixels become a fraction of the canvas: 960 px on a 1920-wide canvas is x = 0.5. Only x is
    // set in the change; other fields are left at the FrameChange defaults.
    change.x = pixels / std::max(model_->canvasWidth(), 1);
    model_->transformLayer(*id, change);
}

void ClipInspectorViewModel::setPixelY(double pixels)
{
    const auto id = shownID();
    if (!id || !std::isfinite(pixels))
        return;
    compositor::FrameChange change;
    change.y = pixels / std::max(model_->canvasHeight(), 1);
    model_->transformLayer(*id, change);
}

void ClipInspectorViewModel::setPixelWidth(double pixels)
{
    const auto id = shownID();
    if (!id || !std::isfinite(pixels))
        return;
    const double canvasWidth = std::max(model_->canvasWidth(), 1);
    const double canvasHeight = std::max(model_->canvasHeight(), 1);
    compositor::FrameChange change;
    change.width = pixels / canvasWidth;
    // When linked, the height follows the native aspect ratio instead of the layer's current
    // height.
    if (isProportionalScalingLocked) {
        // A non-finite aspect becomes 0 and is then raised to 0.001, keeping the division finite.
        // Only a tiny aspect can then inflate the height.
        const double aspect = std::max(finiteOr(model_->nativeAspectRatio(layer_->source), 0.0), kMinimumLinkedAspect);
        // Example: a 16:9 source (aspect ≈ 1.778) set to 960 px on a 1920×1080 canvas gives width
        // 0.5 and height 960 / 1.778 = 540 px, which is 0.5.
        change.height = pixels / aspect / canvasHeight;
    }
    model_->transformLayer(*id, change);
}

void ClipInspectorViewModel::setPixelHeight(double pixels)
{
    const auto id = shownID();
    if (!id || !std::isfinite(pixels))
        return;
    const double canvasWidth = std::max(model_->canvasWidth(), 1);
    const double canvasHeight = std::max(model_->canvasHeight(), 1);
    compositor::FrameChange change;
    change.height = pixels / canvasHeight;
    if (isProportionalScalingLocked) {
        const double aspect = std::max(finiteOr(model_->nativeAspectRatio(layer_->source), 0.0), kMinimumLinkedAspect);
        // This is the inverse of setPixelWidth: 540 px × 1.778 ≈ 960 px, which is 0.5 of a
        // 1920-wide canvas, with the same aspect floor.
        change.width = pixels * aspect / canvasWidth;
    }
    model_->transformLayer(*id, change);
}

void ClipInspectorViewModel::setRotation(double degrees)
{
    const auto id = shownID();
    if (!id || !std::isfinite(degrees))
        return;
    compositor::FrameChange change;
    change.rotation = degrees;
    model_->transformLayer(*id, change);
}

// Reset goes through the same finite check and transform path as a typed value of 0.
void ClipInspectorViewModel::resetRotation() { setRotation(0.0); }

void ClipInspectorViewModel::toggleKeyframe(model::KeyframeProperty property)
{
    if (const auto id = shownID())
        model_->toggleKeyframe(*id, property);
}

// ---- warp mesh ----

void ClipInspectorViewModel::editWarp(const std::function<void(model::ProjectionWarpMesh&)>& change)
{
    const auto id = shownID();
    if (!id)
        return;
    StageCompositorViewModel* model = model_;
    model->performEdit(QStringLiteral("Edit Warp Mesh"), layerCoalesceKey(QStringLiteral("warp:"), *id),
                       [&] { model->editWarpMesh(*id, change); });
}

void ClipInspectorViewModel::setWarpEnabled(bool enabled)
{
    editWarp([enabled](model::ProjectionWarpMesh& mesh) { mesh.isEnabled = enabled; });
}

void ClipInspectorViewModel::chooseWarpDensity(qint64 count)
{
    // Only grid counts listed in kWarpDensityChoices are accepted; any other count is ignored
    // without an edit.
    const bool offered = std::any_of(kWarpDensityChoices.begin(), kWarpDensityChoices.end(),
                                     [count](const WarpDensityChoice& choice) { return choice.count == count; });
    if (offered)
        editWarp([count](model::ProjectionWarpMesh& mesh) { mesh.resize(count, count); });
}

void ClipInspectorViewModel::resetWarpGrid()
{
    const auto id = shownID();
    if (!id)
        return;
    StageCompositorViewModel* model = model_;
    // A null coalesce key makes the reset its own undo step, never merged with earlier "warp:"
    // edits.
    model->performEdit(QStringLiteral("Reset Warp Mesh"), std::nullopt, [&] { model->resetWarpMesh(*id); });
}

// ---- audio ----

void ClipInspectorViewModel::toggleAudioCrosspoint(qint64 input, qint64 output)
{
    if (const auto id = shownID())
        model_->toggleAudioCrosspoint(*id, input, output);
}

void ClipInspectorViewModel::applyAudioMatrixPreset(model::AudioMatrixPreset preset)
{
    if (const auto id = shownID())
        model_->applyAudioMatrixPreset(*id, preset);
}

// ---- one-click sizing ----

void ClipInspectorViewModel::fitToCanvas()
{
    if (const auto id = shownID())
        model_->fitToCanvas(compositor::SizingStep::perLayer, *id);
}

void ClipInspectorViewModel::fillToCanvas()
{
    if (const auto id = shownID())
        model_->fillToCanvas(*id);
}

void ClipInspectorViewModel::centerOnCanvas()
{
    if (const auto id = shownID())
        model_->centerOnCanvas(compositor::SizingStep::perLayer, *id);
}

void ClipInspectorViewModel::stretchToCanvas()
{
    if (const auto id = shownID())
        model_->stretchToCanvas(compositor::SizingStep::perLayer, *id);
}

void ClipInspectorViewModel::setNativeResolution()
{
    if (const auto id = shownID())
        model_->setNativeResolution(*id);
}

// The CANVAS FIT & FILL row reuses the same model calls as the per-layer buttons, passing
// allTargets instead of perLayer.
void ClipInspectorViewModel::fillWholeCanvas()
{
    if (const auto id = shownID())
        model_->stretchToCanvas(compositor::SizingStep::allTargets, *id);
}

void ClipInspectorViewModel::fitNative()
{
    if (const auto id = shownID())
        model_->fitToCanvas(compositor::SizingStep::allTargets, *id);
}

void ClipInspectorViewModel::centerLayer()
{
    if (const auto id = shownID())
        model_->centerOnCanvas(compositor::SizingStep::allTargets, *id);
}

void ClipInspectorViewModel::setScalingMode(model::LayerScalingMode mode)
{
    editSelectedLayer([mode](model::Layer& layer) { layer.scalingMode = mode; });
}

void ClipInspectorViewModel::applyAspectRatio(compositor::StandardAspectRatio ratio)
{
    if (const auto id = shownID())
        model_->applyAspectRatio(ratio, *id);
}

void ClipInspectorViewModel::applyPIPPreset(compositor::PIPPosition position)
{
    // The model takes a list of ids; only the shown clip is passed.
    if (const auto id = shownID())
        model_->applyPIPPreset(position, {*id});
}

// ---- chroma key ----

void ClipInspectorViewModel::editLayerFX(const std::function<void(model::LayerFX&)>& mutation)
{
    const auto id = shownID();
    if (!id)
        return;
    StageCompositorViewModel* model = model_;
    // Switches commit at once under the "fx:" key that adjustFXLater also uses, so immediate
    // toggles and slider steps of one layer share the key.
    model->performEdit(QStringLiteral("Adjust Layer FX"), layerCoalesceKey(QStringLiteral("fx:"), *id),
                       [&] { model->editLayerFX(*id, mutation); });
}

void ClipInspectorViewModel::setChromaKeyEnabled(bool enabled)
{
    editLayerFX([enabled](model::LayerFX& fx) { fx.isChromaKeyEnabled = enabled; });
}

void ClipInspectorViewModel::setChromaKeyBlue(bool blue)
{
    editLayerFX([blue](model::LayerFX& fx) {
        fx.chromaKeyColor = blue ? model::ChromaKeyColor::blue() : model::ChromaKeyColor::green();
    });
}

void ClipInspectorViewModel::adjustFXLater(double model::LayerFX::*field, double value)
{
    const auto id = shownID();
    if (!id || !std::isfinite(value))
        return;
    // The member pointer lets one routine write any double field of LayerFX. Each slider step
    // queues its own value, and steps sharing the "fx:" key are merged into one "Adjust Layer FX".
    onNextTurn(model_, [id = *id, field, value](StageCompositorViewModel& model) {
        model.performEdit(QStringLiteral("Adjust Layer FX"), layerCoalesceKey(QStringLiteral("fx:"), id),
                          [&] { model.editLayerFX(id, [&](model::LayerFX& fx) { fx.*field = value; }); });
    });
}

void ClipInspectorViewModel::adjustChroma(ChromaSlider slider, double value)
{
    switch (slider) {
    // Each case forwards the void result of adjustFXLater. An unlisted enumerator falls out of the
    // switch and does nothing.
    case ChromaSlider::tolerance: return adjustFXLater(&model::LayerFX::chromaTolerance, value);
    case ChromaSlider::softness: return adjustFXLater(&model::LayerFX::chromaSoftness, value);
    case ChromaSlider::spill: return adjustFXLater(&model::LayerFX::spillSuppression, value);
    }
}

void ClipInspectorViewModel::adjustGrading(GradingControl control, double value)
{
    switch (control) {
    case GradingControl::brightness: return adjustFXLater(&model::LayerFX::brightness, value);
    case GradingControl::contrast: return adjustFXLater(&model::LayerFX::contrast, value);
    case GradingControl::saturation: return adjustFXLater(&model::LayerFX::saturation, value);
    case GradingControl::hue: return adjustFXLater(&model::LayerFX::hue, value);
    case GradingControl::temperature: return adjustFXLater(&model::LayerFX::temperature, value);
    case GradingControl::blur: return adjustFXLater(&model::LayerFX::blurRadius, value);
    }
}

void ClipInspectorViewModel::resetAllFX()
{
    const auto id = shownID();
    if (!id)
        return;
    StageCompositorViewModel* model = model_;
    // The reset has a null key, so it stands as its own step apart from merged slider drags.
    model->performEdit(QStringLiteral("Reset Layer FX"), std::nullopt, [&] { model->resetLayerFX(*id); });
}

void ClipInspectorViewModel::setMotionBlurEnabled(bool enabled)
{
    editLayerFX([enabled](model::LayerFX& fx) { fx.isMotionBlurEnabled = enabled; });
}

void ClipInspectorViewModel::setMaskEnabled(bool enabled)
{
    editLayerFX([enabled](model::LayerFX& fx) { fx.isMaskEnabled = enabled; });
}

void ClipInspectorViewModel::setMaskShape(model::MaskShape shape)
{
    editLayerFX([shape](model::LayerFX& fx) { fx.maskShape = shape; });
}

void ClipInspectorViewModel::setMaskInverted(bool inverted)
{
    editLayerFX([inverted](model::LayerFX& fx) { fx.maskInvert = inverted; });
}

void ClipInspectorViewModel::setVignetteEnabled(bool enabled)
{
    editLayerFX([enabled](model::LayerFX& fx) { fx.isVignetteEnabled = enabled; });
}

void ClipInspectorViewModel::adjustEffect(EffectSlider slider, double value)
{
    switch (slider) {
    case EffectSlider::maskFeather: return adjustFXLater(&model::LayerFX::maskFeather, value);
    case EffectSlider::maskCornerRadius: return adjustFXLater(&model::LayerFX::maskCornerRadius, value);
    case EffectSlider::maskScaleX: return adjustFXLater(&model::LayerFX::maskScaleX, value);
    case EffectSlider::maskScaleY: return adjustFXLater(&model::LayerFX::maskScaleY, value);
    case EffectSlider::vignetteIntensity: return adjustFXLater(&model::LayerFX::vignetteIntensity, value);
    }
}

// ---- the source ----

namespace {

constexpr int kSourceThumbnailWidth = 88;
constexpr int kSourceThumbnailHeight = 50;

std::shared_ptr<const QImage> patternThumbnail(model::GeneratorPatternType pattern,
                                               const std::optional<QString>& colorText)
{
    // Every source thumbnail is rendered at a fixed 88×50 pixels and shared as an immutable image.
    return std::make_shared<const QImage>(
        media::GeneratorPatternRenderer::thumbnail(pattern, colorText, kSourceThumbnailWidth, kSourceThumbnailHeight));
}

}  // namespace

void ClipInspectorViewModel::setSequenceFrameRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    editSelectedLayer([rate](model::Layer& layer) {
        auto& descriptor = layer.source.imageSequenceDescriptor;
        // A layer that is not an image sequence is left unchanged, though the edit is still
        // performed.
        if (!descriptor)
            return;
        descriptor->frameRate = rate;
        // The duration and out point are recomputed from the frame count at the new rate, so the
        // clip's length on the timeline follows the rate while its in point stays put.
        const double running = sequenceRunningTime(descriptor->frameCount, rate);
        layer.source.duration = running;
        layer.timelineOut = layer.timelineIn + running;
    });
}

void ClipInspectorViewModel::setLiveSourceName(const QString& name)
{
    editSelectedLayer([name](model::Layer& layer) {
        // The live source name also becomes the displayed source name.
        layer.source.liveSourceName = name;
        layer.source.name = name;
    });
}

void ClipInspectorViewModel::setCaptureDevice(const QString& deviceID, const std::optional<QString>& name)
{
    // Capture by reference is used here. The optional label replaces the source name only when the
    // device is listed; otherwise the old name stays.
    editSelectedLayer([&](model::Layer& layer) {
        layer.source.captureDeviceID = deviceID;
        if (name)
            layer.source.name = *name;
    });
}

void ClipInspectorViewModel::setFrameShareServer(const QString& serverName, const std::optional<QString>& label)
{
    editSelectedLayer([&](model::Layer& layer) {
        layer.source.syphonServerName = serverName;
        if (label)
            layer.source.name = *label;
    });
}

void ClipInspectorViewModel::setGeneratorPattern(model::GeneratorPatternType pattern)
{
    editSelectedLayer([pattern](model::Layer& layer) {
        layer.source.generatorType = pattern;
        layer.source.name = model::displayName(pattern);
        // The thumbnail is drawn with the layer's stored colour text, so changing the pattern
        // keeps the chosen colour.
        layer.source.thumbnail = patternThumbnail(pattern, layer.source.generatorColorHex);
    });
}

void ClipInspectorViewModel::setGeneratorColor(const QString& text)
{
    editSelectedLayer([text](model::Layer& layer) {
        layer.source.generatorColorHex = text;  // as typed: the renderer decides what it draws
        // The thumbnail is always drawn as a solid colour from the new text, whatever pattern type
        // is stored.
        layer.source.thumbnail = patternThumbnail(model::GeneratorPatternType::solidColor, text);
    });
}

void ClipInspectorViewModel::setRouterTrack(const std::optional<QUuid>& trackID)
{
    if (!model_)
        return;
    std::optional<QString> trackName;
    // The loop does not break, so if several tracks share the id the last one's name is used. With
    // no target, trackName stays empty.
    for (const auto& track : model_->timeline().tracks) {
        if (trackID && track.id == *trackID)
            trackName = track.name;
    }
    // The name is looked up before the edit. Without a found track, only the target changes and
    // the source name is left as it was.
    editSelectedLayer([&](model::Layer& layer) {
        layer.source.routerTrackID = trackID;
        if (trackName)
            layer.source.name = QStringLiteral("Router (") + *trackName + QStringLiteral(")");
    });
    // Rendered frames are refreshed after the edit, so the router's output reflects the new
    // target.
    if (model_)
        model_->refreshRenderedFrameImages();
}

void ClipInspectorViewModel::setRouterFallbackPattern(model::GeneratorPatternType pattern)
{
    editSelectedLayer([pattern](model::Layer& layer) {
        layer.source.routerFallbackPattern = pattern;
        // The fallback thumbnail is drawn without a colour, so the renderer's default for the
        // pattern is used.
        layer.source.thumbnail = patternThumbnail(pattern, std::nullopt);
    });
    if (model_)
        model_->refreshRenderedFrameImages();
}

void ClipInspectorViewModel::setRouterLabel(const QString& label)
{
    editSelectedLayer([label](model::Layer& layer) { layer.source.routerPlaceholderLabel = label; });
}

void ClipInspectorViewModel::jumpToPreviousKeyframe()
{
    if (const auto id = shownID())
        model_->goToPreviousKeyframe(*id, std::nullopt);
}

void ClipInspectorViewModel::jumpToNextKeyframe()
{
    if (const auto id = shownID())
        model_->goToNextKeyframe(*id, std::nullopt);
}

void ClipInspectorViewModel::chooseEasing(model::KeyframeEasing easing)
{
    const auto id = shownID();
    if (!id)
        return;
    StageCompositorViewModel* model = model_;
    // Each call opens its own "Set Keyframe Easing" step with no coalescing key.
    const auto setOne = [&](const QUuid& keyframeID) {
        model->performEdit(QStringLiteral("Set Keyframe Easing"), std::nullopt,
                           [&] { model->setEasingForKeyframe(*id, keyframeID, easing); });
    };
    // A selected keyframe takes priority; only that id is passed, and the model resolves it
    // against this layer.
    if (const auto selected = model->selectedKeyframeID()) {
        setOne(*selected);
        return;
    }
    // With nothing selected, every keyframe of the refreshed copy gets the easing, giving one undo
    // step per keyframe. Three keyframes make three steps.
    for (const auto& keyframe : layer_->keyframes)
        setOne(keyframe.id);
}

void ClipInspectorViewModel::clearAllKeyframes()
{
    // This goes through the model's editLayer rather than performEdit, and empties every
    // property's keyframes in one go.
    if (const auto id = shownID())
        model_->editLayer(*id, [](model::Layer& layer) { layer.keyframes.clear(); });
}

void ClipInspectorViewModel::alignSelection(compositor::LayerAlignment alignment)
{
    // Alignment needs no shown clip; it acts on whatever the model has selected.
    if (model_)
        model_->alignLayers(alignment);
}

}  // namespace tv::ui
