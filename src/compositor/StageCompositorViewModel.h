#pragma once
// StageCompositorViewModel: the editing model of the stage compositor. It
// holds the composition being edited and the editing state around it
// (selection, timeline zoom, snapping, the scrub playhead and its preview
// playback, unfolded curve lanes, canvas zoom and pan, the clipboard),
// runs every change of the composition as a named, coalescing undo step on
// its own undo manager, mirrors each change into the playlist cue being
// edited and keeps the composition's preview in step. Every view, the
// keyboard and external control change the composition through it.
//
// Main thread only: every operation stops the process when called from
// another (platform::requireMainThread). Background reads hop back through
// a QPointer and a generation; a stale completion changes nothing.
//
// Waits are steps of the injected StepScheduler (the source re-preparation
// debounce, the scrub resync throttle, the 1/60 s playback tick), cancelled
// by deleting their context object; times are read from the injected
// steady clock in seconds.
//
// The commands are spread over files named after what they do: state and
// signals (StageCompositorViewModel.cpp), the edit frame (...Undo.cpp),
// documents and project state (...Documents.cpp), timeline snapping
// (...Snapping.cpp), the playhead and markers (...Preview.cpp), selection
// (...Selection.cpp), canvas stills (...Stills.cpp).

#include "compositor/LayerClipboardEntry.h"
#include "model/CompositionTimeline.h"
#include "model/CueColor.h"
#include "model/RecentProject.h"
#include "model/RgbaColor.h"
#include "model/StageCompositorStateConfig.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::model {
struct CompositionProjectData;
}
namespace tv::platform {
class StepScheduler;
class UndoManager;
class UserDefaults;
}  // namespace tv::platform

namespace tv::compositor {

class CompositionPreview;
class DetachedCanvasPresenter;
class StageCompositorHost;

// The timeline's row height in points.
enum class TimelineTrackHeight { compact = 44, standard = 68, expanded = 96 };
[[nodiscard]] std::optional<TimelineTrackHeight> trackHeightFromPoints(double points);
[[nodiscard]] inline double trackHeightPoints(TimelineTrackHeight height) { return static_cast<double>(height); }

// The curve lanes that can be unfolded under a clip.
enum class UnfoldedCurveType { opacity, volume, animation };
[[nodiscard]] QString toString(UnfoldedCurveType type);
[[nodiscard]] std::optional<UnfoldedCurveType> unfoldedCurveFromString(const QString& name);
// Volume lanes belong to layers with sound, opacity and animation lanes to
// layers with a picture.
[[nodiscard]] bool curveAppliesTo(UnfoldedCurveType type, const model::Layer& layer);

class StageCompositorViewModel final : public QObject {
    Q_OBJECT

public:
    using UnfoldedCurves = std::map<QUuid, std::set<UnfoldedCurveType>>;

    // Bounds of the view values.
    static constexpr double kMinPixelsPerSecond = 1.0;
    static constexpr double kMaxPixelsPerSecond = 400.0;
    static constexpr double kMinCanvasZoomScale = 0.5;
    static constexpr double kMaxCanvasZoomScale = 4.0;
    // Edits with the same key closer than this merge into one step.
    static constexpr double kCoalesceWindow = 0.5;  // seconds
    // One re-preparation of the sources after a burst of edits.
    static constexpr double kDecoderResyncDebounce = 0.1;  // seconds
    // At most one immediate preview resync per this interval while scrubbing.
    static constexpr double kScrubResyncInterval = 0.1;  // seconds
    static constexpr double kPlaybackTickInterval = 1.0 / 60.0;  // seconds
    // A marker jump skips a marker the playhead stands on within this.
    static constexpr double kMarkerJumpTolerance = 0.05;  // seconds
    // Each unfolded curve lane adds this to its track's row.
    static constexpr double kCurveLaneHeight = 58.0;  // points

    static constexpr const char* kTrackHeightKey = "StageCompositor_TrackHeight";
    static constexpr const char* kThemeBrightnessKey = "themeBrightness";

    struct Options {
        // Required; the model holds it for reads that finish after the hub.
        std::shared_ptr<StageCompositorHost> host;
        // The program's composition playback; none: nothing is previewed. Not owned.
        CompositionPreview* preview = nullptr;
        // None: toggling the detached canvas does nothing. Not owned.
        DetachedCanvasPresenter* detachedCanvas = nullptr;
        // None: QTimers on the main thread. Not owned.
        platform::StepScheduler* scheduler = nullptr;
        // Steady seconds, never going back; steady_clock when empty.
        std::function<double()> clock;
        platform::UserDefaults* defaults = nullptr;      // none: the standard store
        diagnostics::ErrorManager* errors = nullptr;     // none: the shared manager
    };

    StageCompositorViewModel(Options options, model::CompositionTimeline timeline, QObject* parent = nullptr);
    ~StageCompositorViewModel() override;

    // ---- state (16 fields read by the views) ----
    [[nodiscard]] const model::CompositionTimeline& timeline() const { return timeline_; }
    [[nodiscard]] const std::optional<QUuid>& selectedLayerID() const { return selectedLayerID_; }
    [[nodiscard]] const QSet<QUuid>& selectedLayerIDs() const { return selectedLayerIDs_; }
    [[nodiscard]] TimelineTrackHeight trackHeight() const { return trackHeight_; }
    [[nodiscard]] bool isCanvasDetached() const { return isCanvasDetached_; }
    [[nodiscard]] const std::optional<QUuid>& selectedKeyframeID() const { return selectedKeyframeID_; }
    [[nodiscard]] bool isDirty() const { return isDirty_; }
    [[nodiscard]] const UnfoldedCurves& unfoldedCurves() const { return unfoldedCurves_; }
    [[nodiscard]] double pixelsPerSecond() const { return pixelsPerSecond_; }
    [[nodiscard]] double canvasZoomScale() const { return canvasZoomScale_; }
    [[nodiscard]] QSizeF canvasPanOffset() const { return canvasPanOffset_; }
    [[nodiscard]] bool isSnappingEnabled() const { return isSnappingEnabled_; }
    [[nodiscard]] bool isRippleEditEnabled() const { return isRippleEditEnabled_; }
    [[nodiscard]] bool isTimecodeChaseEnabled() const { return isTimecodeChaseEnabled_; }
    [[nodiscard]] double timecodeChaseOffset() const { return timecodeChaseOffset_; }
    [[nodiscard]] const QString& incomingTimecodeString() const { return incomingTimecodeString_; }
    [[nodiscard]] bool isTimecodeLocked() const { return isTimecodeLocked_; }
    [[nodiscard]] bool isLoopPlaybackEnabled() const { return isLoopPlaybackEnabled_; }
    [[nodiscard]] double scrubTime() const { return scrubTime_; }
    [[nodiscard]] bool isScrubPlaying() const { return isScrubPlaying_; }
    [[nodiscard]] const std::optional<QUuid>& editingItemID() const { return editingItemID_; }
    [[nodiscard]] const std::optional<QUrl>& currentCompositionURL() const { return currentCompositionURL_; }
    [[nodiscard]] const std::vector<model::RecentProject>& recentCompositions() const { return recentCompositions_; }
    [[nodiscard]] const QHash<QUuid, QImage>& renderedFrameImages() const { return renderedFrameImages_; }
    [[nodiscard]] const std::vector<LayerClipboardEntry>& layerClipboard() const { return layerClipboard_; }
    // The compositor's own history; the Edit menu acts on it in compositor mode.
    [[nodiscard]] platform::UndoManager& undoManager() const { return *undoManager_; }

    // ---- state written by the views (no undo step) ----
    // Runs the selection rule: the same id changes nothing; none empties the
    // set; an id outside the set becomes the whole set.
    void setSelectedLayerID(const std::optional<QUuid>& id);
    void setSelectedLayerIDs(QSet<QUuid> ids);
    void setTrackHeight(TimelineTrackHeight height);  // stored in the user defaults
    void setIsCanvasDetached(bool detached);
    void setSelectedKeyframeID(const std::optional<QUuid>& id);
    // Values that are no numbers are no values: those setters change nothing.
    void setPixelsPerSecond(double value);  // within 1...400
    void setCanvasZoomScale(double value);  // within 0.5...4
    void setCanvasPanOffset(QSizeF offset);
    void setIsSnappingEnabled(bool on);
    void setIsRippleEditEnabled(bool on);
    void setIsTimecodeChaseEnabled(bool on);
    void setTimecodeChaseOffset(double seconds);
    void setIsLoopPlaybackEnabled(bool on);

    // ---- curve lanes and rows ----
    [[nodiscard]] bool isCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type) const;
    [[nodiscard]] std::set<UnfoldedCurveType> unfoldedCurveTypes(const QUuid& layerID) const;
    void toggleCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type);
    [[nodiscard]] double trackLaneHeight(const model::CompositionTrack& track) const;
    void toggleCanvasDetached();

    // Changes the first layer with `layerID` in place, without an undo step;
    // nothing when none has it. Edit bodies and the inspector's live drags.
    void mutateLayer(const QUuid& layerID, const std::function<void(model::Layer&)>& mutation);

    // ---- the edit frame ----
    // Runs `body` as one named step of the undo history, recorded only when
    // the composition changed; edits with the same `coalesceKey` closer than
    // the window merge into the first one's step; an edit inside another
    // runs as part of it.
    void performEdit(const QString& actionName, const std::optional<QString>& coalesceKey,
                     const std::function<void()>& body);
    template <typename Result>
    Result performEditReturning(const QString& actionName, const std::optional<QString>& coalesceKey,
                                const std::function<Result()>& body)
    {
        std::optional<Result> result;
        performEdit(actionName, coalesceKey, [&] { result.emplace(body()); });
        return std::move(*result);
    }
    // Drops selected layers and the selected keyframe that no longer exist.
    void pruneSelection();
    // The composition for an edit body to change in place; outside an edit
    // the observer runs at once, with no step.
    [[nodiscard]] model::CompositionTimeline& editableTimeline();

    // ---- documents and project state ----
    void newComposition();
    // Reads the document in the background; the newest open wins; failures
    // leave the editor as it was and are reported.
    void openComposition(const QUrl& url, const std::optional<QByteArray>& bookmark = std::nullopt);
    void beginEditingItem(const QUuid& itemID);
    void addToRecentCompositions(const QUrl& url);
    [[nodiscard]] model::StageCompositorStateConfig makeStateConfig() const;
    void applyStateConfig(const model::StageCompositorStateConfig& state);
    // Replaces the composition from outside the edit frame (project open,
    // restore, relink): the observer runs, no step is recorded.
    void setTimeline(model::CompositionTimeline timeline);
    // Forgets every undo step and ends a coalescing series.
    void clearEditHistory();

    // ---- timeline geometry and snapping ----
    void zoomToFit(double availableWidth);
    [[nodiscard]] double snapTime(const std::optional<QUuid>& excludedLayerID, double time,
                                  double thresholdPoints) const;
    [[nodiscard]] double snapMovedClip(const QSet<QUuid>& excludedLayerIDs, double start, double length,
                                       double thresholdPoints) const;
    [[nodiscard]] double snapTrimOut(const model::Layer& layer, double end, double thresholdPoints) const;
    // The end of a group drag of the selection: every selected unlocked clip
    // with a start in `dragBeginStarts` moves by the pointer clip's shift.
    void dragSelectedLayers(const std::map<QUuid, double>& dragBeginStarts, const QUuid& pointerLayerID, bool snap,
                            double timeOffset);
    [[nodiscard]] int canvasWidth() const;
    [[nodiscard]] int canvasHeight() const;

    // ---- playhead, preview playback and markers ----
    void setScrubTime(bool snap, double time);
    void startScrubPlayback();
    void stopScrubPlayback();
    void toggleScrubPlayback();
    void preparePreview();
    void scheduleScrubResync();
    void resyncPreviewAtPlayhead();
    void scrubPlaybackTick();
    // Edit bodies: callers wrap them as "Add Marker", "Remove Marker" and
    // "Edit Marker" (keyed "marker:" + id).
    void insertMarker(model::CompositionMarker marker);
    void deleteMarker(const QUuid& markerID);
    void updateMarker(const QUuid& markerID, const std::optional<QString>& name, std::optional<double> time,
                      std::optional<model::CueColor> color);
    void goToNextMarker();
    void goToPreviousMarker();
    // max(duration, last marker time): how far the playhead can go.
    [[nodiscard]] double playheadEnd() const;

    // ---- selection ----
    // The primary selected layer, found in place; null when none or gone.
    [[nodiscard]] const model::Layer* selectedLayer() const;
    void selectLayer(const std::optional<QUuid>& layerID, bool extending);
    void selectAllLayers();
    void selectLayersInMarquee(int firstTrack, int lastTrack, bool extending, double startTime, double endTime);
    [[nodiscard]] model::RgbaColor dividerColor() const;
    [[nodiscard]] model::RgbaColor primaryTextColor() const;

    // ---- canvas stills ----
    // The controller's newest frame of every layer as a still, while not playing.
    void refreshRenderedFrameImages();

    // Finds a layer in place; null when none has the id.
    [[nodiscard]] const model::Layer* findLayer(const QUuid& layerID) const;

Q_SIGNALS:
    // Before a change the views redraw for: the settings, the theme, the canvas.
    void objectWillChange();
    void timelineChanged();
    void selectedLayerIDChanged();
    void selectedLayerIDsChanged();
    void trackHeightChanged();
    void isCanvasDetachedChanged();
    void selectedKeyframeIDChanged();
    void isDirtyChanged();
    void unfoldedCurvesChanged();
    void pixelsPerSecondChanged();
    void canvasZoomScaleChanged();
    void canvasPanOffsetChanged();
    void isSnappingEnabledChanged();
    void isRippleEditEnabledChanged();
    void isTimecodeChaseEnabledChanged();
    void timecodeChaseOffsetChanged();
    void incomingTimecodeStringChanged();
    void isTimecodeLockedChanged();
    void isLoopPlaybackEnabledChanged();
    void scrubTimeChanged();
    void isScrubPlayingChanged();
    void editingItemIDChanged();
    void currentCompositionURLChanged();
    void recentCompositionsChanged();
    void renderedFrameImagesChanged();
    void layerClipboardChanged();

private:
    struct OpenRequest;

    [[nodiscard]] double now() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;
    [[nodiscard]] platform::UserDefaults& defaults() const;
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    void reportInfo(const QString& message) const;
    [[nodiscard]] model::Layer* findLayerInPlace(const QUuid& layerID);
    [[nodiscard]] bool previewShouldFollow() const;

    // Assignment of the composition outside the edit frame: the observer runs.
    void assignTimeline(model::CompositionTimeline timeline);
    // The composition was changed in place; inside an edit the observer
    // waits for the outermost edit's end.
    void timelineWritten();
    void runTimelineObserver();
    void scheduleDecoderResync();
    void applyUndoSnapshot(const model::CompositionTimeline& snapshot, const QString& actionName);
    void registerUndoStep(model::CompositionTimeline before, const QString& actionName);

    void setIsDirty(bool dirty);
    void setScrubTimeValue(double time);
    void setIsScrubPlaying(bool playing);
    void setEditingItemID(const std::optional<QUuid>& id);
    void setCurrentCompositionURL(const std::optional<QUrl>& url);
    void setRecentCompositions(std::vector<model::RecentProject> recents);
    void setUnfoldedCurves(UnfoldedCurves curves);
    void clearSelection();
    void previewAtStart();
    void scheduleNextTick();
    void finishOpen(const QUrl& url, bool accessing, model::Result<model::CompositionProjectData> read);
    void sortMarkers();
    [[nodiscard]] double themeBrightness() const;

    Options options_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;  // when none is injected
    std::unique_ptr<platform::UndoManager> undoManager_;

    model::CompositionTimeline timeline_;
    std::optional<QUuid> selectedLayerID_;
    QSet<QUuid> selectedLayerIDs_;
    TimelineTrackHeight trackHeight_ = TimelineTrackHeight::standard;
    bool isCanvasDetached_ = false;
    std::optional<QUuid> selectedKeyframeID_;
    bool isDirty_ = false;
    UnfoldedCurves unfoldedCurves_;
    double pixelsPerSecond_ = 30.0;
    double canvasZoomScale_ = 1.0;
    QSizeF canvasPanOffset_;
    bool isSnappingEnabled_ = true;
    bool isRippleEditEnabled_ = false;
    bool isTimecodeChaseEnabled_ = false;
    double timecodeChaseOffset_ = 0.0;
    QString incomingTimecodeString_ = QStringLiteral("--:--:--:--");
    bool isTimecodeLocked_ = false;
    bool isLoopPlaybackEnabled_ = false;
    double scrubTime_ = 0.0;
    bool isScrubPlaying_ = false;
    std::optional<QUuid> editingItemID_;
    std::optional<QUrl> currentCompositionURL_;
    std::vector<model::RecentProject> recentCompositions_;
    QHash<QUuid, QImage> renderedFrameImages_;
    std::vector<LayerClipboardEntry> layerClipboard_;

    // Edit frame.
    int editDepth_ = 0;
    std::optional<QString> activeCoalesceKey_;
    double lastEditWallTime_ = 0.0;
    bool timelineWrittenInEdit_ = false;

    // Pending steps, cancelled by deleting their context.
    std::unique_ptr<QObject> decoderResync_;
    std::unique_ptr<QObject> scrubResync_;
    std::unique_ptr<QObject> scrubTimer_;
    double lastScrubResyncWallTime_ = 0.0;
    bool hasResyncedScrub_ = false;
    double scrubPlaybackStartWallTime_ = 0.0;
    double scrubPlaybackStartScrubTime_ = 0.0;

    quint64 openGeneration_ = 0;
    mutable std::optional<double> themeBrightness_;  // read once, at first use
};

}  // namespace tv::compositor
