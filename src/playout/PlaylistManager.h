#pragma once
// PlaylistManager: the hub of the show. Holds the cue list, the selection
// (the selected cue is the preview cue), compositor mode, the Show Mode
// lock, the program equalisers, the playhead tracker, the audio engine,
// the playback engine and the playout state machine, and answers the
// show-wide questions: which cue is on air, whether the program runs,
// whether a show is in progress.
//
// One per process, made by the application; main thread only. It forwards
// the engine's flags under the same names. Every assignment of `items`
// schedules a recovery snapshot 1.5 s later and a reachability check, and
// marks the show changed (isDirty) unless the caller knows it left every
// saved field as it was; a change of the routing, settings, external
// control, stage sync or watch folders is handed to the project files,
// which mark the show changed when a save would write something else.
//
// Start-up makes its managers through the services' factories in a fixed
// order, wires them to each other and to itself, forwards each manager's
// change as its own objectWillChange (queued: one per change, on a later
// turn), restores the Show Mode lock, lays out the canvas, switches the
// tone generator off and marks the session as running;
// prepareForTermination takes it all down in a fixed order at quit.
//
// Published state: one ...Changed signal per property, emitted on every
// assignment; objectWillChange fires before any of them.

#include "model/ActiveBuffer.h"
#include "model/StageSyncState.h"
#include "model/PlaylistItem.h"
#include "playout/PlayoutServices.h"
#include "playout/RemovedCue.h"
#include "playout/Subscription.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::audio {
class AudioEQProcessor;
class AudioEngine;
}  // namespace tv::audio
namespace tv::media {
class MediaEnginePlayer;
}
namespace tv::model {
class PlaybackTimeTracker;
struct SessionRecoveryData;
}  // namespace tv::model
namespace tv::output {
class OutputHost;
}
namespace tv::platform {
class StepScheduler;
class UndoManager;
class UserDefaults;
}  // namespace tv::platform

namespace tv::playout {

class HubOutputHost;
class PlaybackController;
class PlaybackEngine;
class PlayoutStateMachine;

class PlaylistManager final : public QObject {
    Q_OBJECT

public:
    // Wait between a cue-list change and its recovery snapshot.
    static constexpr double kRecoverySnapshotDelay = 1.5;  // seconds
    static constexpr const char* kShowModeLockedKey = "isShowModeLocked";
    static constexpr const char* kToneGeneratorActiveKey = "toneGeneratorActive";
    // The undo history's name for a step whose action name is empty.
    static constexpr const char* kUnnamedUndoAction = "Action";
    static constexpr const char* kInitStartedMessage = "PlaylistManager init started.";
    static constexpr const char* kScreenChangeMessage = "Screen parameters changed. Re-evaluating project output window.";
    static constexpr const char* kShowModeLockedLog =
        "[Show Mode] Locked. Cue reordering, deletions, and non-playout modifications locked.";
    static constexpr const char* kShowModeUnlockedLog = "[Show Mode] Unlocked. Editing restored.";

    explicit PlaylistManager(PlayoutServices services, QObject* parent = nullptr);
    ~PlaylistManager() override;

    PlaylistManager(const PlaylistManager&) = delete;
    PlaylistManager& operator=(const PlaylistManager&) = delete;

    [[nodiscard]] const PlayoutServices& services() const { return services_; }
    [[nodiscard]] model::PlaybackTimeTracker& timeTracker() { return *timeTracker_; }
    [[nodiscard]] PlaybackEngine& playbackEngine() { return *playbackEngine_; }
    [[nodiscard]] PlayoutStateMachine& playoutStateMachine() { return *playoutStateMachine_; }
    [[nodiscard]] audio::AudioEngine& audioEngine() { return *audioEngine_; }
    // What the output side holds of the hub (the routing manager, the output
    // windows' display context); it expires when the hub goes.
    [[nodiscard]] std::weak_ptr<output::OutputHost> outputHost() const;
    // The one undo history of the cue list and the project.
    [[nodiscard]] platform::UndoManager& undoManager() { return *undoManager_; }
    // Made on first use, pointing back at this manager; the manager asks for
    // it while it is being made and, unless the services bring a cue
    // selection of their own, selects through it.
    [[nodiscard]] PlaybackController& playbackController();

    // ---- published state ----
    [[nodiscard]] const std::vector<model::PlaylistItem>& items() const { return *items_; }
    // The list as it is now, shared and never changed: a later store leaves
    // it alone (copy on write), so any thread may read it. Costs no copy.
    [[nodiscard]] std::shared_ptr<const std::vector<model::PlaylistItem>> sharedItems() const { return items_; }
    void setItems(std::vector<model::PlaylistItem> items);
    // What a store of the list does to the show document.
    enum class ItemsChange {
        show,       // a save would write something else: marks the show changed
        unchanged,  // every field a save writes is as it was (a republished cue, a thumbnail)
    };
    // A store of the list changed in place by `edit`: the same signals and
    // follow-ups as setItems, without a copy of the list (one copy while a
    // shared list from sharedItems() is still held).
    void editItems(const std::function<void(std::vector<model::PlaylistItem>&)>& edit,
                   ItemsChange change = ItemsChange::show);
    [[nodiscard]] const std::optional<model::PlaylistItem>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(std::optional<model::PlaylistItem> item);
    [[nodiscard]] const QSet<QUuid>& selectedItemIds() const { return selectedItemIds_; }
    void setSelectedItemIds(QSet<QUuid> ids);
    [[nodiscard]] bool isCompositorMode() const { return isCompositorMode_; }
    void setIsCompositorMode(bool on);
    [[nodiscard]] bool isShowModeLocked() const { return isShowModeLocked_; }
    // Every change is stored under "isShowModeLocked", except under a test harness.
    void setIsShowModeLocked(bool locked);
    [[nodiscard]] bool isProjectOutputActive() const { return isProjectOutputActive_; }
    void setIsProjectOutputActive(bool active);
    // "1920 x 1080" while the program output is on; empty otherwise.
    [[nodiscard]] const QString& projectOutputResolution() const { return projectOutputResolution_; }
    void setProjectOutputResolution(QString resolution);
    // Action names of the steps that can be undone, oldest first.
    [[nodiscard]] const QStringList& undoStack() const { return undoStack_; }
    // Action names of the steps that can be redone; the last is the next redo.
    [[nodiscard]] const QStringList& redoStack() const { return redoStack_; }

    // ---- preview and program equalisers ----
    [[nodiscard]] const std::shared_ptr<audio::AudioEQProcessor>& previewEQProcessor() const { return preview_; }
    void setPreviewEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor);
    [[nodiscard]] const std::shared_ptr<audio::AudioEQProcessor>& programAEQProcessor() const { return programA_; }
    [[nodiscard]] const std::shared_ptr<audio::AudioEQProcessor>& programBEQProcessor() const { return programB_; }
    void setProgramAEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor);
    void setProgramBEQProcessor(std::shared_ptr<audio::AudioEQProcessor> processor);

    // ---- forwarded engine state ----
    [[nodiscard]] std::shared_ptr<media::MediaEnginePlayer> programPlayer(model::ActiveBuffer buffer) const;
    void setProgramPlayer(model::ActiveBuffer buffer, std::shared_ptr<media::MediaEnginePlayer> player);
    [[nodiscard]] bool isPreviewPlaying() const;
    void setIsPreviewPlaying(bool playing);
    [[nodiscard]] bool isBlackout() const;
    void setIsBlackout(bool on);
    [[nodiscard]] bool isFTB() const;
    void setIsFTB(bool on);
    [[nodiscard]] bool isFrozen() const;
    void setIsFrozen(bool on);
    [[nodiscard]] bool isAutoPlay() const;
    void setIsAutoPlay(bool on);
    [[nodiscard]] bool isMuted() const;
    void setIsMuted(bool on);

    // ---- derived state ----
    // The cue of the buffer on air.
    [[nodiscard]] std::optional<model::PlaylistItem> activeProgramItem() const;
    // Not frozen, blacked out or faded to black, and the on-air cue runs
    // (a still, wait or composition cue always does; a player when its rate
    // is above 0).
    [[nodiscard]] bool isProgramPlaying() const;
    // Show Mode locked, the program playing, a cue in either buffer, frozen,
    // blacked out, faded to black, or the compositor scrubbing.
    [[nodiscard]] bool isShowActive() const;

    // ---- operations ----
    // Stops the compositor's scrub, leaves compositor mode and stops
    // composition playback unless a composition cue is on air.
    void leaveCompositorMode();
    // Starts the preview of the selected cue.
    void startPreviewPlayback();
    // The first cue of the list with `id`.
    [[nodiscard]] std::optional<model::PlaylistItem> itemWithID(const QUuid& id) const;
    [[nodiscard]] std::optional<qsizetype> indexOf(const QUuid& id) const;
    // The keyboard's and the external control's stepping, through the controller.
    void selectNextItem();
    void selectPreviousItem();

    // ---- Show Mode lock and undo history ----
    // Flips the lock and logs the new state.
    void toggleShowModeLock();
    // Empties the undo manager and both mirrored stacks.
    void clearUndoHistory();
    // Undoes until undoStack[index] is the newest applied step (-1: all).
    // Indices outside -1..size-1 do nothing.
    void undoToHistoryIndex(qsizetype index);
    // Redoes every step from the newest undone one down to redoStack[index].
    void redoToHistoryIndex(qsizetype index);

    // ---- start-up and termination ----
    // First layout of the output canvas: rebuilt on the stored grid when
    // there are outputs, else the effective size recomputed.
    void refreshCanvasLayout();
    // The connected screens changed: on the next turn, reports it and, while
    // the program output is on, closes and reopens the output windows.
    // Several calls in one turn make one.
    void handleScreenParametersChanged();
    // The orderly quit: unlock, clear the session marker and snapshot, stop
    // the renderer, END ALL, audio, tone generator, playback, watch folders
    // and reachability checks. Runs once.
    void prepareForTermination();
    // The Show Mode lock is neither read nor stored.
    [[nodiscard]] bool isTestHarness() const { return isTestHarness_; }

    // ---- undoable removal and reorder ----
    // Takes the cues with these ids out of the list, the preview and the
    // program buffers (Show Mode is not consulted) and registers their
    // restore under `name`. Ids not in the list are ignored; with none in
    // it nothing is registered.
    void removeItems(const std::vector<QUuid>& ids, const QString& name);
    // Puts removed cues back at their positions, lowest first (past the end:
    // at the end), storing the list after each; the lowest becomes the
    // selected cue without a preview load and all become the multiple
    // selection. Registers their removal under `name`.
    void restoreItems(RemovalRecord record, const QString& name);
    // Records a change of the whole list that the caller has already stored:
    // undo stores `before` again and registers the opposite change.
    void registerReorderUndo(std::vector<model::PlaylistItem> before, std::vector<model::PlaylistItem> after);

    // ---- documents, stage sync and the crash-recovery offer ----
    // (PlaylistManagerDocuments.cpp, PlaylistManagerStageSync.cpp,
    // PlaylistManagerRecovery.cpp)
    // Answers whether a document may replace what is open; gets the
    // confirmation message.
    using ConfirmationHandler = std::function<bool(const QString& message)>;
    // What the stage-sync state names when the system gives no host name.
    static constexpr const char* kFallbackMachineID = "Tessaro-Node";

    // Unsaved changes of the show document; kept by the project-file code.
    [[nodiscard]] bool isDirty() const { return isDirty_; }
    void setIsDirty(bool dirty);
    void setOpenURLConfirmationHandler(ConfirmationHandler handler);
    // A ".tsvq" project or ".tsvqc" composition document (any case) handed
    // on for opening, after asking when it would replace content; refused
    // with a "Show Active" warning while a show is active. True when handed on.
    bool openDocument(const QUrl& url, const ConfirmationHandler& confirm = {});
    // Whether the open show may be replaced by another project, opened or
    // new: refused with the "Show Active" warning while a show is active;
    // "Replace Current Project?" asked when the show has cues, changes or
    // an undoable step. The menus' New, Open and recent items ask first.
    [[nodiscard]] bool confirmProjectReplacement(const ConfirmationHandler& confirm = {});
    // The modal confirmation; false when the services bring no presenter.
    [[nodiscard]] bool presentAlert(const QString& title, const QString& message, const QString& confirmButton);

    // Start-up: installs the three stage-sync hooks, holding this manager
    // weakly, and starts the link unless the role is standalone.
    void connectStageSync();
    // This machine's state for the peer.
    [[nodiscard]] model::StageSyncState makeStageSyncState() const;
    // The state the hooks give once the manager is gone.
    [[nodiscard]] static model::StageSyncState placeholderStageSyncState();
    // A backup follows the master's cue: GO once per new cue, pause and
    // resume with it, END ALL when it shows nothing.
    void mirrorMasterState(const model::StageSyncState& state);
    // The backup takes over: selects the peer's cue and fires it when it played.
    void takeOverFromMaster();

    // Start-up, before the session flag is set again: offers a snapshot an
    // unclean exit left behind, when it holds cues.
    void checkForCrashRecovery();
    // The snapshot on offer; null when there is none or once answered.
    [[nodiscard]] const model::SessionRecoveryData* pendingCrashRecovery() const { return pendingCrashRecovery_.get(); }
    void restoreCrashRecovery();
    void discardCrashRecovery();
    // The offer was closed unanswered: it is withdrawn, the snapshot left
    // on disk as it is.
    void dismissCrashRecovery();

Q_SIGNALS:
    void objectWillChange();
    void itemsChanged();
    void selectedItemChanged();
    void selectedItemIdsChanged();
    void isCompositorModeChanged();
    void isShowModeLockedChanged();
    void undoStackChanged();
    void redoStackChanged();
    void isProjectOutputActiveChanged();
    void projectOutputResolutionChanged();
    void isDirtyChanged();
    void pendingCrashRecoveryChanged();

private:
    struct Owned;
    struct Links;
    // What the undo manager reported when it closed a group.
    struct ClosedGroup {
        bool isUndoing = false;
        bool isRedoing = false;
        int groupingLevel = 0;
        QString actionName;
    };

    void makeManagers();
    void wireManagers();
    void subscribeToChanges();
    // A callback that queues one objectWillChange (then `after`) for the
    // next turn each time it is called; nothing once the hub is gone.
    [[nodiscard]] std::function<void()> forwardingCallback(std::function<void()> after = {});
    // Forwards every signal `source` emits.
    void forwardSignalsOf(QObject* source, std::function<void()> after = {});
    using ForwardFollowUp = std::shared_ptr<const std::function<void()>>;
    // Main thread: one forwarded change for the next turn, then `after`.
    void queueForward(ForwardFollowUp after);
    // The forwards queued before this turn, in order.
    void deliverForwards();
    void observeScreens();
    void observeUndoManager();
    void recordUndoGroup(const ClosedGroup& group);
    void recordUndo();
    void recordRedo();
    void persistShowModeLock();
    // The signals and follow-ups of every store of the list.
    void finishItemsStore(ItemsChange change);
    // A neighbour whose settings a save keeps published a change.
    void noteSettingsChange();
    void reportInfo(const QString& message);
    void reportWarning(const QString& message);
    [[nodiscard]] platform::UserDefaults& defaults() const;

    std::unique_ptr<platform::StepScheduler> ownScheduler_;  // when none is given
    PlayoutServices services_;
    std::unique_ptr<Owned> owned_;  // what the factories made; goes last
    std::shared_ptr<Links> links_;  // held weakly by the audio engine and reachability cache
    std::shared_ptr<HubOutputHost> outputHost_;  // held weakly by the output side
    std::unique_ptr<model::PlaybackTimeTracker> timeTracker_;
    // Copy on write: edited in place only while no sharedItems() holder
    // remains; never null.
    std::shared_ptr<std::vector<model::PlaylistItem>> items_ = std::make_shared<std::vector<model::PlaylistItem>>();
    std::optional<model::PlaylistItem> selectedItem_;
    QSet<QUuid> selectedItemIds_;
    bool isCompositorMode_ = false;
    bool isShowModeLocked_ = false;
    bool isTestHarness_ = false;
    bool isProjectOutputActive_ = false;
    QString projectOutputResolution_;
    QStringList undoStack_;
    QStringList redoStack_;
    bool screenChangePending_ = false;
    bool terminated_ = false;
    std::vector<Subscription> cancellables_;
    // Forwarded changes waiting for the next turn, in the order they came,
    // each with its follow-up (null: none). One queued call delivers them
    // all: a GO changes a dozen engine properties, and a queued call each
    // cost the take an allocation and a wake-up of the event loop apiece.
    std::vector<ForwardFollowUp> pendingForwards_;
    bool forwardsQueued_ = false;
    std::shared_ptr<audio::AudioEQProcessor> preview_;
    std::shared_ptr<audio::AudioEQProcessor> programA_;
    std::shared_ptr<audio::AudioEQProcessor> programB_;
    // Destroyed in reverse: the audio engine (which holds the playback
    // engine weakly) goes first, the playback engine last.
    std::shared_ptr<PlaybackEngine> playbackEngine_;
    std::unique_ptr<PlayoutStateMachine> playoutStateMachine_;
    std::unique_ptr<audio::AudioEngine> audioEngine_;
    std::unique_ptr<platform::UndoManager> undoManager_;
    std::unique_ptr<PlaybackController> playbackController_;  // made on first use

    // ---- documents, stage sync and the crash-recovery offer ----
    void setPendingCrashRecovery(std::unique_ptr<model::SessionRecoveryData> offer);
    // Logs the "Show Active" warning and answers true while a show is active.
    bool refuseWhileShowActive();
    bool askToReplaceProject(const ConfirmationHandler& confirm);
    bool askToReplace(const char* title, const char* message, const char* confirmButton,
                      const ConfirmationHandler& confirm);
    bool isDirty_ = false;
    ConfirmationHandler openURLConfirmationHandler_;
    std::optional<QUuid> lastObservedMasterCueID_;  // the master's cue in its last state
    std::optional<QUuid> lastMirroredCueID_;        // the cue last fired to follow the master
    bool isMirrorPlaying_ = false;
    std::unique_ptr<model::SessionRecoveryData> pendingCrashRecovery_;
};

}  // namespace tv::playout
