// The edit frame: named, coalescing undo steps on the compositor's own
// undo manager, the timeline observer that mirrors the composition into
// the edited cue, and the debounced re-preparation of the layer sources.

#include "compositor/CompositionPreview.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "platform/MainThread.h"
#include "platform/StepScheduler.h"
#include "platform/UndoManager.h"

#include <chrono>

namespace tv::compositor {

namespace {

std::chrono::nanoseconds secondsToDelay(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Only the outermost call records anything: nested calls just run their body, so one undo step and
// one observer run cover a whole gesture.
void StageCompositorViewModel::performEdit(const QString& actionName, const std::optional<QString>& coalesceKey,
                                           const std::function<void()>& body)
{
    platform::requireMainThread("performEdit");
    if (editDepth_ != 0) {
        body();
        return;
    }
    editDepth_ = 1;
    timelineWrittenInEdit_ = false;
    const double editTime = now();
    // While the undo manager replays, edits never coalesce, so each replayed change registers its
    // own step.
    const bool replaying = undoManager_->isUndoing() || undoManager_->isRedoing();
    // A keyed edit within kCoalesceWindow of the previous edit in its series takes no snapshot and
    // does not set the dirty flag; the first edit's step restores the state from before the whole
    // series.
    if (coalesceKey && activeCoalesceKey_ == coalesceKey && !replaying
        && editTime - lastEditWallTime_ < kCoalesceWindow) {
        // Joins the step the series' first edit recorded: no copy, no comparison.
        body();
        // Each joined edit moves the window forward, so a series lasts as long as its gaps stay
        // under kCoalesceWindow.
        lastEditWallTime_ = editTime;
        editDepth_ = 0;
        if (timelineWrittenInEdit_)
            runTimelineObserver();
        return;
    }
    model::CompositionTimeline before = timeline_;
    body();
    editDepth_ = 0;
    // A body that wrote nothing, or wrote back an equal timeline, leaves no step, no dirty flag
    // and no observer run.
    if (!timelineWrittenInEdit_ || timeline_ == before)
        return;
    // An absent key is stored too, and it never matches, because the coalescing test needs a key.
    activeCoalesceKey_ = coalesceKey;
    lastEditWallTime_ = editTime;
    setIsDirty(true);
    registerUndoStep(std::move(before), actionName);
    runTimelineObserver();
}

// The closure keeps the action name, so every undo and redo of this step shows the same name even
// though the name is only set outside a replay.
void StageCompositorViewModel::registerUndoStep(model::CompositionTimeline before, const QString& actionName)
{
    undoManager_->beginGrouping();
    if (!undoManager_->isUndoing() && !undoManager_->isRedoing())
        undoManager_->setActionName(actionName);
    undoManager_->registerUndo(this, [this, before = std::move(before), actionName] {
        applyUndoSnapshot(before, actionName);
    });
    undoManager_->endGrouping();
}

// Undo and redo both land here: the current timeline is registered as the inverse step before the
// snapshot replaces it. Clearing the key makes the next edit start a fresh step.
void StageCompositorViewModel::applyUndoSnapshot(const model::CompositionTimeline& snapshot,
                                                 const QString& actionName)
{
    model::CompositionTimeline current = timeline_;
    activeCoalesceKey_.reset();
    assignTimeline(snapshot);
    registerUndoStep(std::move(current), actionName);
    pruneSelection();
    if (options_.preview)
        options_.preview->previewSeek(timeline_, isScrubPlaying_, scrubTime_);
    refreshRenderedFrameImages();
}

// The keyframe search stops once the selected keyframe is found; layer IDs are still gathered from
// every track.
void StageCompositorViewModel::pruneSelection()
{
    platform::requireMainThread("pruneSelection");
    QSet<QUuid> layerIDs;
    bool keyframeExists = false;
    for (const auto& track : timeline_.tracks) {
        for (const auto& layer : track.layers) {
            layerIDs.insert(layer.id);
            if (selectedKeyframeID_ && !keyframeExists) {
                for (const auto& keyframe : layer.keyframes)
                    keyframeExists = keyframeExists || keyframe.id == *selectedKeyframeID_;
            }
        }
    }
    QSet<QUuid> kept = selectedLayerIDs_;
    kept.intersect(layerIDs);
    setSelectedLayerIDs(kept);
    if (selectedLayerID_ && !layerIDs.contains(*selectedLayerID_)) {
        // When the primary layer is gone, another surviving selected layer takes its place; which
        // one depends on QSet's iteration order.
        setSelectedLayerID(selectedLayerIDs_.isEmpty() ? std::nullopt
                                                       : std::optional<QUuid>(*selectedLayerIDs_.cbegin()));
    }
    if (selectedKeyframeID_ && !keyframeExists)
        setSelectedKeyframeID(std::nullopt);
}

// Outside an edit, the observer runs here, before the caller writes through the returned
// reference.
model::CompositionTimeline& StageCompositorViewModel::editableTimeline()
{
    platform::requireMainThread("editableTimeline");
    timelineWritten();
    return timeline_;
}

// Records no undo step and does not mark the document dirty.
void StageCompositorViewModel::setTimeline(model::CompositionTimeline timeline)
{
    platform::requireMainThread("setTimeline");
    assignTimeline(std::move(timeline));
}

void StageCompositorViewModel::clearEditHistory()
{
    platform::requireMainThread("clearEditHistory");
    undoManager_->removeAllActions();
    // Without this reset, the next keyed edit could coalesce into a step that no longer exists.
    activeCoalesceKey_.reset();
}

void StageCompositorViewModel::assignTimeline(model::CompositionTimeline timeline)
{
    timeline_ = std::move(timeline);
    (void)boundTimelineTimes(timeline_);  // a document's times as the commands' are
    timelineWritten();
}

void StageCompositorViewModel::timelineWritten()
{
    // One group drag writes the composition a hundred times: the cue gets
    // one copy, when the outermost edit ends.
    if (editDepth_ > 0) {
        timelineWrittenInEdit_ = true;
        return;
    }
    runTimelineObserver();
}

// An empty timeline name is passed to the host as no name.
void StageCompositorViewModel::runTimelineObserver()
{
    Q_EMIT timelineChanged();
    if (editingItemID_) {
        const double duration = timeline_.duration();
        options_.host->mirrorComposition(*editingItemID_, timeline_, duration,
                                         timeline_.name.isEmpty() ? std::nullopt
                                                                  : std::optional<QString>(timeline_.name));
    }
    if (previewShouldFollow())
        scheduleDecoderResync();
}

void StageCompositorViewModel::scheduleDecoderResync()
{
    // A newer burst cancels the older step with its context.
    decoderResync_ = std::make_unique<QObject>();
    // The preview prepares once, kDecoderResyncDebounce after the last write of a burst.
    scheduler().schedule(secondsToDelay(kDecoderResyncDebounce), decoderResync_.get(), [this] {
        // Runs only while decoderResync_ holds this step's context.
        decoderResync_.reset();
        if (options_.preview)
            options_.preview->prepare(timeline_);
    });
}

}  // namespace tv::compositor
