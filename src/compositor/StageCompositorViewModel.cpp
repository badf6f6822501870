// The editing model's state: construction, the plain setters the views
// bind to, the selection rule, the curve lanes and the detached canvas.

#include "compositor/StageCompositorViewModel.h"

#include "compositor/CompositionPreview.h"
#include "compositor/DetachedCanvasPresenter.h"
#include "compositor/LayerPasteboard.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/TimelineEdits.h"
#include "diagnostics/ErrorManager.h"
#include "platform/MainThread.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tv::compositor {

std::optional<TimelineTrackHeight> trackHeightFromPoints(double points)
{
    for (auto height : {TimelineTrackHeight::compact, TimelineTrackHeight::standard, TimelineTrackHeight::expanded}) {
        if (points == trackHeightPoints(height))
            return height;
    }
    return std::nullopt;
}

QString toString(UnfoldedCurveType type)
{
    // unfoldedCurveFromString compares against these same texts, so the two directions stay in
    // step.
    switch (type) {
    case UnfoldedCurveType::opacity:
        return QStringLiteral("opacity");
    case UnfoldedCurveType::volume:
        return QStringLiteral("volume");
    case UnfoldedCurveType::animation:
        return QStringLiteral("animation");
    }
    // Reached only for a value outside the three enumerators; it gives an empty text, which
    // matches no type when read back.
    return {};
}

std::optional<UnfoldedCurveType> unfoldedCurveFromString(const QString& name)
{
    // Matching is exact and case-sensitive, so "Opacity" gives none.
    for (auto type : {UnfoldedCurveType::opacity, UnfoldedCurveType::volume, UnfoldedCurveType::animation}) {
        if (name == toString(type))
            return type;
    }
    return std::nullopt;
}

bool curveAppliesTo(UnfoldedCurveType type, const model::Layer& layer)
{
    // Every type other than volume is tested against the picture, so opacity and animation share
    // one rule.
    return type == UnfoldedCurveType::volume ? layer.hasAudio() : layer.hasVisual();
}

// Builds the editing model on the main thread. The fallback scheduler and worker pool are created
// before anything can schedule, because scheduler() dereferences ownScheduler_ whenever none was
// injected. The preview is primed only when it should follow the editor.
StageCompositorViewModel::StageCompositorViewModel(Options options, model::CompositionTimeline timeline,
                                                   QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      undoManager_(std::make_unique<platform::UndoManager>()),
      timeline_(std::move(timeline))
{
    // Stops the process when called from another thread, so every later step may assume
    // main-thread state.
    platform::requireMainThread("StageCompositorViewModel");
    Q_ASSERT(options_.host);
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    if (!options_.workers)
        ownWorkers_ = std::make_unique<QThreadPool>();
    auto& host = *options_.host;
    // Prepares the preview for the starting composition and seeks it, only while the compositor is
    // in its mode or a composition is on air; later changes of those two states are not watched
    // here.
    if (options_.preview && previewShouldFollow()) {
        options_.preview->prepare(timeline_);
        options_.preview->previewSeek(timeline_, false, 0.0);
    }
    // The host is shared and may outlive the model, so the change callback holds a QPointer and
    // does nothing once the model is deleted.
    QPointer<StageCompositorViewModel> self(this);
    host.observeChanges([self] {
        if (self)
            Q_EMIT self->objectWillChange();
    });
    // Read once here. Later changes arrive through setRecentCompositions.
    recentCompositions_ = host.loadRecentCompositions();
    // The handler captures a raw this; the destructor clears it, so the pasteboard never calls
    // into a dead model.
    if (options_.pasteboard)
        options_.pasteboard->setChangeHandler([this] { receiveForeignClipboard(); });
}

// The pending steps hold the model only through their contexts, which die
// with it; background results find it gone through their QPointer.
StageCompositorViewModel::~StageCompositorViewModel()
{
    // Removes the handler installed by the constructor, which points at this object.
    if (options_.pasteboard)
        options_.pasteboard->setChangeHandler({});
}

// An injected clock lets tests drive the coalescing window and the throttles; otherwise steady
// seconds are used, which never go back.
double StageCompositorViewModel::now() const
{
    return options_.clock ? options_.clock() : platform::steadySeconds();
}

diagnostics::ErrorManager& StageCompositorViewModel::errors() const
{
    return options_.errors ? *options_.errors : diagnostics::ErrorManager::shared();
}

platform::UserDefaults& StageCompositorViewModel::defaults() const
{
    return options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
}

// Safe to dereference ownScheduler_ here: the constructor creates it exactly when
// options_.scheduler is null.
platform::StepScheduler& StageCompositorViewModel::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

void StageCompositorViewModel::reportInfo(const QString& message) const
{
    errors().report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

bool StageCompositorViewModel::previewShouldFollow() const
{
    // Asks the host on each call, so the answer follows mode and program changes without a cached
    // copy.
    return options_.host->isCompositorMode() || options_.host->isCompositionOnAir();
}

// ---- plain setters ----

void StageCompositorViewModel::setSelectedLayerID(const std::optional<QUuid>& id)
{
    // The selection rule, with examples. Given set {A,B} and primary A, choosing B keeps the set
    // at {A,B}, because B is already in it. Choosing C makes the set {C}. Choosing none empties
    // the set. The primary's signal is emitted before the set's.
    platform::requireMainThread("setSelectedLayerID");
    if (id == selectedLayerID_)
        return;
    selectedLayerID_ = id;
    Q_EMIT selectedLayerIDChanged();
    if (!id) {
        if (!selectedLayerIDs_.isEmpty())
            setSelectedLayerIDs({});
    } else if (!selectedLayerIDs_.contains(*id)) {
        setSelectedLayerIDs({*id});
    }
}

void StageCompositorViewModel::setSelectedLayerIDs(QSet<QUuid> ids)
{
    platform::requireMainThread("setSelectedLayerIDs");
    // Equal sets return early, so views rebinding the same selection emit nothing.
    if (ids == selectedLayerIDs_)
        return;
    selectedLayerIDs_ = std::move(ids);
    Q_EMIT selectedLayerIDsChanged();
}

void StageCompositorViewModel::setTrackHeight(TimelineTrackHeight height)
{
    platform::requireMainThread("setTrackHeight");
    // There is no equality check. Every call emits and rewrites the stored default, even for the
    // current height.
    trackHeight_ = height;
    Q_EMIT trackHeightChanged();
    // Written on every assignment for the views of later sessions; the
    // model itself always starts at the standard height.
    const auto stored = defaults().setDouble(QString::fromLatin1(kTrackHeightKey), trackHeightPoints(height));
    // A failed write only produces an info report. The in-memory height has already changed.
    if (!stored)
        reportInfo(QStringLiteral("[StageCompositor] Track height not stored: ") + stored.error());
}

void StageCompositorViewModel::setIsCanvasDetached(bool detached)
{
    platform::requireMainThread("setIsCanvasDetached");
    // Only records the state. Showing or hiding the window is toggleCanvasDetached's work.
    if (detached == isCanvasDetached_)
        return;
    isCanvasDetached_ = detached;
    Q_EMIT isCanvasDetachedChanged();
}

void StageCompositorViewModel::setSelectedKeyframeID(const std::optional<QUuid>& id)
{
    platform::requireMainThread("setSelectedKeyframeID");
    if (id == selectedKeyframeID_)
        return;
    selectedKeyframeID_ = id;
    Q_EMIT selectedKeyframeIDChanged();
}

void StageCompositorViewModel::setIsDirty(bool dirty)
{
    if (dirty == isDirty_)
        return;
    isDirty_ = dirty;
    Q_EMIT isDirtyChanged();
}

void StageCompositorViewModel::setPixelsPerSecond(double value)
{
    platform::requireMainThread("setPixelsPerSecond");
    // NaN would pass any clamp and be saved, and documents refuse it.
    if (std::isnan(value))
        return;
    // Infinities clamp to the bounds, so +inf gives 400 and 0.5 gives 1. A value clamping to the
    // current zoom emits nothing: at 400, asking for 500 changes nothing.
    const double clamped = std::clamp(value, kMinPixelsPerSecond, kMaxPixelsPerSecond);
    if (clamped == pixelsPerSecond_)
        return;
    pixelsPerSecond_ = clamped;
    Q_EMIT pixelsPerSecondChanged();
}

void StageCompositorViewModel::setIsSnappingEnabled(bool on)
{
    platform::requireMainThread("setIsSnappingEnabled");
    if (on == isSnappingEnabled_)
        return;
    isSnappingEnabled_ = on;
    Q_EMIT isSnappingEnabledChanged();
}

void StageCompositorViewModel::setIsRippleEditEnabled(bool on)
{
    platform::requireMainThread("setIsRippleEditEnabled");
    if (on == isRippleEditEnabled_)
        return;
    isRippleEditEnabled_ = on;
    Q_EMIT isRippleEditEnabledChanged();
}

void StageCompositorViewModel::setIsTimecodeChaseEnabled(bool on)
{
    platform::requireMainThread("setIsTimecodeChaseEnabled");
    if (on == isTimecodeChaseEnabled_)
        return;
    isTimecodeChaseEnabled_ = on;
    Q_EMIT isTimecodeChaseEnabledChanged();
}

void StageCompositorViewModel::setTimecodeChaseOffset(double seconds)
{
    platform::requireMainThread("setTimecodeChaseOffset");
    // Here infinities are refused rather than clamped, because an offset has no bounds to clamp
    // to.
    if (!std::isfinite(seconds) || seconds == timecodeChaseOffset_)
        return;
    timecodeChaseOffset_ = seconds;
    Q_EMIT timecodeChaseOffsetChanged();
}

void StageCompositorViewModel::setIsLoopPlaybackEnabled(bool on)
{
    platform::requireMainThread("setIsLoopPlaybackEnabled");
    if (on == isLoopPlaybackEnabled_)
        return;
    isLoopPlaybackEnabled_ = on;
    Q_EMIT isLoopPlaybackEnabledChanged();
}

void StageCompositorViewModel::setScrubTimeValue(double time)
{
    if (time == scrubTime_)
        return;
    scrubTime_ = time;
    Q_EMIT scrubTimeChanged();
}

void StageCompositorViewModel::setIsScrubPlaying(bool playing)
{
    if (playing == isScrubPlaying_)
        return;
    isScrubPlaying_ = playing;
    Q_EMIT isScrubPlayingChanged();
}

void StageCompositorViewModel::setEditingItemID(const std::optional<QUuid>& id)
{
    if (id == editingItemID_)
        return;
    editingItemID_ = id;
    Q_EMIT editingItemIDChanged();
}

void StageCompositorViewModel::setCurrentCompositionURL(const std::optional<QUrl>& url)
{
    if (url == currentCompositionURL_)
        return;
    currentCompositionURL_ = url;
    Q_EMIT currentCompositionURLChanged();
}

void StageCompositorViewModel::setRecentCompositions(std::vector<model::RecentProject> recents)
{
    // There is no equality check, so every call emits recentCompositionsChanged.
    recentCompositions_ = std::move(recents);
    Q_EMIT recentCompositionsChanged();
}

void StageCompositorViewModel::setUnfoldedCurves(UnfoldedCurves curves)
{
    // Map equality compares every layer's set. toggleCurveUnfolded never stores an empty set,
    // which keeps this comparison meaningful.
    if (curves == unfoldedCurves_)
        return;
    unfoldedCurves_ = std::move(curves);
    Q_EMIT unfoldedCurvesChanged();
}

// ---- curve lanes, detached canvas ----

bool StageCompositorViewModel::isCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type) const
{
    // A layer with no entry counts as having every lane folded.
    const auto found = unfoldedCurves_.find(layerID);
    return found != unfoldedCurves_.end() && found->second.count(type) > 0;
}

std::set<UnfoldedCurveType> StageCompositorViewModel::unfoldedCurveTypes(const QUuid& layerID) const
{
    const auto found = unfoldedCurves_.find(layerID);
    return found != unfoldedCurves_.end() ? found->second : std::set<UnfoldedCurveType>{};
}

void StageCompositorViewModel::toggleCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type)
{
    platform::requireMainThread("toggleCurveUnfolded");
    // A layer that is found but cannot carry the lane (a volume lane on a picture-only layer) is
    // refused. An id that finds no layer is not refused and still toggles.
    if (const model::Layer* layer = findLayer(layerID); layer && !curveAppliesTo(type, *layer))
        return;
    // Works on a copy so setUnfoldedCurves can compare old and new. Example: starting from
    // {L:{opacity}}, toggling opacity erases it, the set becomes empty and L is removed, leaving
    // {}.
    auto curves = unfoldedCurves_;
    auto& types = curves[layerID];
    if (types.erase(type) == 0)
        types.insert(type);
    if (types.empty())
        curves.erase(layerID);
    setUnfoldedCurves(std::move(curves));
}

void StageCompositorViewModel::toggleCanvasDetached()
{
    platform::requireMainThread("toggleCanvasDetached");
    auto* presenter = options_.detachedCanvas;
    if (!presenter)
        return;
    // Showing leaves isCanvasDetached_ unchanged here; only hiding clears it in this method.
    if (!isCanvasDetached_) {
        presenter->show(*this);
        return;
    }
    presenter->hide();
    setIsCanvasDetached(false);
}

void StageCompositorViewModel::toggleCanvasFullScreen()
{
    platform::requireMainThread("toggleCanvasFullScreen");
    // Without a presenter nothing happens.
    if (auto* presenter = options_.detachedCanvas)
        presenter->toggleFullScreen();
}

// ---- layers in place ----

const model::Layer* StageCompositorViewModel::findLayer(const QUuid& layerID) const
{
    // Tracks are searched in order, then layers, and the first match wins. This is the read-only
    // lookup, so unlike findLayerInPlace it never copies shared layers.
    for (const auto& track : timeline_.tracks) {
        for (const auto& layer : track.layers) {
            if (layer.id == layerID)
                return &layer;
        }
    }
    return nullptr;
}

model::Layer* StageCompositorViewModel::findLayerInPlace(const QUuid& layerID)
{
    // Through the lookup that copies the holding track's layers when they
    // are shared with an undo snapshot or the cue's copy.
    return compositor::findLayer(timeline_, layerID);
}

// Changes a layer without an undo step. Inside performEdit the edit frame still records it as part
// of that step.
void StageCompositorViewModel::mutateLayer(const QUuid& layerID, const std::function<void(model::Layer&)>& mutation)
{
    platform::requireMainThread("mutateLayer");
    model::Layer* layer = findLayerInPlace(layerID);
    // An unknown id runs neither the mutation nor the timeline observer.
    if (!layer)
        return;
    mutation(*layer);
    (void)boundLayerTimes(*layer);  // the times the timeline can show, whatever the edit gave
    // Outside an edit the observer runs now. Inside one, it waits for the outermost edit's end.
    timelineWritten();
}

// Clamped to at least 1, so a zero or negative size from the routing still gives a positive side
// for ratios and divisions.
int StageCompositorViewModel::canvasWidth() const { return std::max(options_.host->canvasWidth(), 1); }

int StageCompositorViewModel::canvasHeight() const { return std::max(options_.host->canvasHeight(), 1); }

}  // namespace tv::compositor
