#pragma once
// StageCompositorViewModel: the editing model of the stage compositor. It
// holds the composition being edited and the editing state around it
// (selection, timeline zoom, row height, snapping, the scrub playhead and
// its preview playback, unfolded curve lanes, the clipboard),
// runs every change of the composition as a named, coalescing undo step on
// its own undo manager, mirrors each change into the playlist cue being
// edited and keeps the composition's preview in step. Every view, the
// keyboard and external control change the composition through it. What
// only the views use (canvas zoom and pan, row heights with their lanes,
// the panel colours) is each editor's ui::CompositorViewState.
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
// (...Selection.cpp), canvas sizing (...Canvas.cpp), tracks (...Tracks.cpp),
// layer creation and its background probes (...Layers.cpp), removal,
// clipboard, trims and moves (...Clips.cpp), properties and transforms
// (...Properties.cpp), arrangement (...Arrangement.cpp), keyframes and the
// audio matrix (...Keyframes.cpp), canvas stills (...Stills.cpp).

#include "compositor/LayerClipboardEntry.h"
#include "compositor/LayerGeometry.h"
#include "compositor/LayerPropertyRules.h"
#include "compositor/LayerSources.h"
#include "model/AppTheme.h"
#include "model/AudioMatrixPreset.h"
#include "model/CanvasResolutionPreset.h"
#include "model/GeneratorPatternType.h"
#include "model/CompositionTimeline.h"
#include "model/CueColor.h"
#include "model/RecentProject.h"
#include "model/StageCompositorStateConfig.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::model {
struct CompositionProjectData;
}
class QThreadPool;

namespace tv::platform {
class StepScheduler;
class UndoManager;
class UserDefaults;
}  // namespace tv::platform

namespace tv::compositor {

class CompositionPreview;
class DetachedCanvasPresenter;
class LayerMediaProbe;
class LayerPasteboard;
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

// How a sizing command (fit, stretch, centre) records its change. Either
// form acts on the layer given, else the selection, else the primary
// selected layer, and skips locked layers.
// - perLayer: a step per layer, as the inspector's one-click sizes do; the
//   layer keeps its rotation.
// - allTargets: one step for every target, as the canvas menu and external
//   control do; fit and stretch also turn each layer upright.
enum class SizingStep { perLayer, allTargets };

class StageCompositorViewModel final : public QObject {
    Q_OBJECT

public:
    using UnfoldedCurves = std::map<QUuid, std::set<UnfoldedCurveType>>;

    // Bounds of the view values.
    static constexpr double kMinPixelsPerSecond = 1.0;
    static constexpr double kMaxPixelsPerSecond = 400.0;
    // Edits with the same key closer than this merge into one step.
    static constexpr double kCoalesceWindow = 0.5;  // seconds
    // One re-preparation of the sources after a burst of edits.
    static constexpr double kDecoderResyncDebounce = 0.1;  // seconds
    // At most one immediate preview resync per this interval while scrubbing.
    static constexpr double kScrubResyncInterval = 0.1;  // seconds
    static constexpr double kPlaybackTickInterval = 1.0 / 60.0;  // seconds
    // A marker jump skips a marker the playhead stands on within this.
    static constexpr double kMarkerJumpTolerance = 0.05;  // seconds
    static constexpr int kNativeSizeCacheLimit = 200;
    static constexpr int kMinCustomCanvasWidth = 320;
    static constexpr int kMinCustomCanvasHeight = 240;
    static constexpr int kThumbnailWidth = 480;
    static constexpr int kThumbnailHeight = 270;
    static constexpr int kPatternThumbnailWidth = 88;
    static constexpr int kPatternThumbnailHeight = 50;
    static constexpr double kBrowserLayerLength = 10.0;  // seconds
    static constexpr double kLiveLayerLength = 30.0;     // seconds
    static constexpr double kLiveSourceDuration = 3600.0;
    static constexpr double kSequenceDetectionRate = 24.0;  // frames per second

    static constexpr const char* kTrackHeightKey = "StageCompositor_TrackHeight";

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
        // Copies also go there, and layers another program copies arrive
        // from there; none: the clipboard stays in the model. Not owned.
        LayerPasteboard* pasteboard = nullptr;
        // Sizes, durations, thumbnails and envelopes of files; none: the
        // real files. Not owned.
        LayerMediaProbe* mediaProbe = nullptr;
        // Where file probes, thumbnails, chroma cubes and half-float stills
        // are made; none: the model's own pool. Not owned.
        QThreadPool* workers = nullptr;
    };

    StageCompositorViewModel(Options options, model::CompositionTimeline timeline, QObject* parent = nullptr);
    ~StageCompositorViewModel() override;

    // ---- state read by the views ----
    [[nodiscard]] const model::CompositionTimeline& timeline() const { return timeline_; }
    [[nodiscard]] const std::optional<QUuid>& selectedLayerID() const { return selectedLayerID_; }
    [[nodiscard]] const QSet<QUuid>& selectedLayerIDs() const { return selectedLayerIDs_; }
    [[nodiscard]] TimelineTrackHeight trackHeight() const { return trackHeight_; }
    [[nodiscard]] bool isCanvasDetached() const { return isCanvasDetached_; }
    [[nodiscard]] const std::optional<QUuid>& selectedKeyframeID() const { return selectedKeyframeID_; }
    [[nodiscard]] bool isDirty() const { return isDirty_; }
    [[nodiscard]] const UnfoldedCurves& unfoldedCurves() const { return unfoldedCurves_; }
    [[nodiscard]] double pixelsPerSecond() const { return pixelsPerSecond_; }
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
    void setIsSnappingEnabled(bool on);
    void setIsRippleEditEnabled(bool on);
    void setIsTimecodeChaseEnabled(bool on);
    void setTimecodeChaseOffset(double seconds);
    void setIsLoopPlaybackEnabled(bool on);

    // ---- curve lanes and the detached canvas ----
    [[nodiscard]] bool isCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type) const;
    [[nodiscard]] std::set<UnfoldedCurveType> unfoldedCurveTypes(const QUuid& layerID) const;
    void toggleCurveUnfolded(const QUuid& layerID, UnfoldedCurveType type);
    void toggleCanvasDetached();
    // The detached canvas window into full screen or back; nothing while it
    // is not shown.
    void toggleCanvasFullScreen();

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
    // The host's theme and next cue number, for the panels around the model.
    [[nodiscard]] model::AppTheme appTheme() const;
    [[nodiscard]] QString nextCueNumber() const;

    // ---- canvas size and layer sizing ----
    // The routing's canvas; no undo step. Custom sides are at least 320 x 240.
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset);
    void setCustomCanvasWidth(qint64 width);
    void setCustomCanvasHeight(qint64 height);
    void setCustomCanvasSize(qint64 width, qint64 height);
    // A source's picture in pixels and its width / height. A file not yet
    // measured gives the fallback and starts its measurement.
    [[nodiscard]] QSize nativeSize(const model::PlaylistItem& source);
    [[nodiscard]] double nativeAspectRatio(const model::PlaylistItem& source);
    // Measures a file's picture in the background unless it is known or
    // being measured; objectWillChange follows the result.
    void loadNativeVideoSize(const QUrl& url);
    void setNativeResolution(const QUuid& layerID);  // "Set Native Resolution"
    // Keeps the picture's aspect and covers the canvas, cropping the overflow.
    void fillToCanvas(const QUuid& layerID);  // "Fill Layer to Canvas"

    // ---- tracks ----
    // "Add Track"; the new track's id.
    QUuid addTrack(const QString& name);
    // Edit bodies; callers name them ("Remove Track", "Mute Track", "Solo
    // Track", "Lock Track", "Rename Track", "Move Track").
    QUuid appendTrack(const QString& name);
    void normalizeZIndices();
    void removeTrack(const QUuid& trackID);
    void toggleTrackMute(const QUuid& trackID);
    void toggleTrackSolo(const QUuid& trackID);
    void toggleTrackLock(const QUuid& trackID);
    void renameTrack(const QUuid& trackID, const QString& name);
    void moveTracks(qsizetype source, qsizetype destination);
    // Own edits.
    void toggleTrackAudioMute(const QUuid& trackID);  // "Mute Track Audio"
    void moveTrackUp(const QUuid& trackID);            // "Move Track"
    void moveTrackDown(const QUuid& trackID);

    // ---- layer creation ----
    // A file as a layer ("Add Layer", after an "Add Track" when a track is
    // needed); none, with one warning and nothing changed, for a file that
    // cannot play. Its size, duration, thumbnail and envelopes are patched
    // in when the background probes finish.
    std::optional<QUuid> addLayer(const QUrl& url, const std::optional<QUuid>& trackID = std::nullopt,
                                  bool newTrack = false, std::optional<double> start = std::nullopt);
    // A pattern (10 s) or a live input (30 s), looping: "Add Layer", then
    // "Edit Layer"; inside a caller's edit, one step.
    std::optional<QUuid> addLayerFromBrowser(const model::PlaylistItem& source,
                                             const std::optional<QUuid>& trackID = std::nullopt,
                                             bool newTrack = false, std::optional<double> start = std::nullopt);
    std::optional<QUuid> addLiveSourceLayer(const model::PlaylistItem& source,
                                            const std::optional<QUuid>& trackID = std::nullopt,
                                            bool newTrack = false, std::optional<double> start = std::nullopt);
    // "Add Track Router Layer": a router of the track (or a dummy without one).
    std::optional<QUuid> addTrackRouterLayer(const std::optional<QUuid>& routedTrackID, const QString& label,
                                             model::GeneratorPatternType fallback,
                                             const std::optional<QUuid>& trackID = std::nullopt,
                                             bool newTrack = false, std::optional<double> start = std::nullopt);
    // The body of every "Add Layer": the layer on its target track, selected alone.
    std::optional<QUuid> placeNewLayer(bool newTrack, const std::optional<QUuid>& trackID,
                                       const model::PlaylistItem& source, std::optional<double> start);
    [[nodiscard]] LayerFrame defaultLayerFrame(const model::PlaylistItem& source,
                                               double fraction = kNewLayerHeightFraction);
    // Patches the layer in place, no undo step.
    void applyLoadedMediaInfo(const QUuid& layerID, const LoadedMediaInfo& info);
    // Reads the sound envelopes of `url` off the main thread and stores them
    // in the layer, without an undo step, when it still has none; a layer
    // that has gone by then is left alone.
    void loadWaveformEnvelopes(const QUuid& layerID, const QUrl& url);

    // ---- removal, clipboard, trims and moves ----
    void removeLayer(const QUuid& layerID);  // "Remove Layer"
    // The frame with a fixed body; callers name the step.
    void removeSelectedLayers(const QString& actionName, const std::optional<QString>& coalesceKey = std::nullopt);
    void copySelectedLayers();
    void pasteLayers(const QString& actionName, const std::optional<QString>& coalesceKey = std::nullopt);
    void duplicateSelectedLayers(const QString& actionName, const std::optional<QString>& coalesceKey = std::nullopt);
    void toggleLoopForSelectedLayers(const QString& actionName,
                                     const std::optional<QString>& coalesceKey = std::nullopt);
    void moveSelectedLayersToTrack(const QString& actionName, const std::optional<QString>& coalesceKey,
                                   qint64 trackOffset);
    // Edit bodies: callers run them inside "Split Layer", "Trim Layer In"
    // (keyed "trimIn:"), "Trim Layer Out" (keyed "trimOut:"), "Move Layer to Track".
    std::optional<std::pair<QUuid, QUuid>> splitLayer(const QUuid& layerID, double time);
    void trimLayerIn(const QUuid& layerID, bool snap, double time);
    void trimLayerOut(const QUuid& layerID, bool snap, double time);
    void moveLayerToTrack(const QUuid& layerID, const QUuid& targetTrackID, double start, bool keepTimes);
    [[nodiscard]] std::optional<std::size_t> trackIndex(const QUuid& layerID) const;

    // ---- properties and transforms ----
    // "Edit Layer" keyed "layer:" + id; no lock check.
    void editLayer(const QUuid& layerID, const std::function<void(model::Layer&)>& mutation);
    // "Adjust Property" keyed by layer and property; none: the playhead.
    void adjustProperty(const QUuid& layerID, model::KeyframeProperty property, std::optional<double> time,
                        double value);
    // "Transform Layer" keyed "transform:" + id; locked layers refuse it.
    void transformLayer(const QUuid& layerID, const FrameChange& change);
    void setLayerFrame(const QUuid& layerID, double dx, double dy, double originX, double originY);
    void resetLayerRotation(const QUuid& layerID);
    // "Edit Keyframe"; the keyframe becomes the selected one.
    void setKeyframe(const QUuid& layerID, model::KeyframeProperty property, double timeOffset, double value,
                     std::optional<model::KeyframeEasing> easing = std::nullopt);
    std::optional<QUuid> upsertKeyframe(const QUuid& layerID, model::KeyframeProperty property,
                                        std::optional<model::KeyframeEasing> easing, double timeOffset, double value);
    // A chroma key switched on has its cube built ahead, off the main thread.
    void editLayerFX(const QUuid& layerID, const std::function<void(model::LayerFX&)>& mutation);
    void resetLayerFX(const QUuid& layerID);
    void editWarpMesh(const QUuid& layerID, const std::function<void(model::ProjectionWarpMesh&)>& mutation);
    void resetWarpMesh(const QUuid& layerID);

    // ---- arrangement ----
    void alignLayers(LayerAlignment alignment);  // "Align Layers"
    void distributeLayersHorizontally();
    void distributeLayersVertically();
    // Inside the canvas at the picture's aspect, or at `aspect` (width /
    // height; one that is no positive number does nothing): per layer "Fit
    // Layer to Canvas", for all "Fit to Canvas".
    void fitToCanvas(SizingStep step, const std::optional<QUuid>& layerID = std::nullopt,
                     std::optional<double> aspect = std::nullopt);
    // The whole canvas, aspect ignored: per layer "Transform Layer"
    // (coalescing), for all "Fill Canvas".
    void stretchToCanvas(SizingStep step, const std::optional<QUuid>& layerID = std::nullopt);
    // The middle of the canvas, size and rotation kept: per layer "Transform
    // Layer" (coalescing), for all "Center Layer".
    void centerOnCanvas(SizingStep step, const std::optional<QUuid>& layerID = std::nullopt);
    // Without an id: the selection, else the primary selected layer.
    void applyAspectRatio(StandardAspectRatio ratio, const std::optional<QUuid>& layerID = std::nullopt);
    void applyPIPPreset(PIPPosition position, const std::vector<QUuid>& layerIDs);

    // ---- keyframes and the audio matrix ----
    void toggleKeyframe(const QUuid& layerID, model::KeyframeProperty property);
    void removeKeyframe(const QUuid& layerID, const QUuid& keyframeID);
    void removeKeyframes(const QUuid& layerID, model::KeyframeProperty property);
    void goToPreviousKeyframe(const QUuid& layerID, const std::optional<model::KeyframeProperty>& property);
    void goToNextKeyframe(const QUuid& layerID, const std::optional<model::KeyframeProperty>& property);
    void setEasingForKeyframe(const QUuid& layerID, const QUuid& keyframeID, model::KeyframeEasing easing);
    void smoothKeyframeTangents(const QUuid& layerID, const QUuid& keyframeID);
    // The motion-path waypoint at a time offset; locked layers refuse these.
    void setKeyframeEasing(const QUuid& layerID, model::KeyframeEasing easing, double timeOffset);
    void smoothPositionKeyframes(const QUuid& layerID, double timeOffset);
    void removePositionKeyframes(const QUuid& layerID, double timeOffset);
    void applyAudioMatrixPreset(const QUuid& layerID, model::AudioMatrixPreset preset);
    // Channels 1...64.
    void toggleAudioCrosspoint(const QUuid& layerID, qint64 input, qint64 output);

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

    // Runs `change` on the composition in place; the observer follows
    // when it reports a change (inside an edit: at the outermost end).
    void changeTimeline(const std::function<bool(model::CompositionTimeline&)>& change);
    [[nodiscard]] QThreadPool& workers() const;
    [[nodiscard]] LayerMediaProbe& mediaProbe() const;
    [[nodiscard]] CanvasSize canvas() const;
    [[nodiscard]] NativeSizeLookups nativeSizeLookups();
    [[nodiscard]] bool isAnimationLaneOpen(const QUuid& layerID) const;
    // Runs `work` on a worker thread, then what it returns on the main
    // thread, while the model lives.
    using MainThreadResult = std::function<void(StageCompositorViewModel&)>;
    void runInBackground(std::function<MainThreadResult()> work);
    void selectExactly(const std::vector<QUuid>& ids);
    void resyncPreviewAfterMatrixChange();
    void startLayerProbes(const QUuid& layerID, const model::PlaylistItem& source);
    void startThumbnail(const QUuid& layerID, const QUrl& frameURL);
    void prewarmChromaKey(const model::LayerFX& fx);
    void receiveForeignClipboard();
    void transformTargets(const QString& actionName, const std::vector<QUuid>& ids,
                          const std::function<std::optional<FrameChange>(const model::Layer&)>& frameOf);
    [[nodiscard]] std::vector<QUuid> arrangementTargets(const std::optional<QUuid>& layerID) const;
    void sizeLayer(const QUuid& layerID, const QString& actionName,
                   const std::function<FrameChange(const model::Layer&)>& frameOf);
    [[nodiscard]] quint64 nextLayerGeneration(const QUuid& layerID);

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
    // Native picture sizes by file path, and the files being measured.
    QCache<QString, QSize> nativeSizeCache_{kNativeSizeCacheLimit};
    QSet<QString> measuringSizes_;
    // A background result for a layer applies only while no newer work for
    // the layer started.
    QHash<QUuid, quint64> layerGenerations_;
    QHash<QUuid, quint64> stillGenerations_;
    quint64 nextGeneration_ = 0;
    std::unique_ptr<QThreadPool> ownWorkers_;
};

}  // namespace tv::compositor
