#pragma once
// ProjectFileManager: the show on disk. Holds the open document's URL and the
// recent-project list, keeps the 30 s recovery timer and the auto-save timer,
// coalesces recovery-snapshot requests, saves, saves as, starts a new
// project and opens a document with its media found again, and turns the
// managers' settings into the document's settings blocks and back.
//
// Main thread only. Saves gather on the main thread and encode and write on
// one serial queue, so they finish in the order they were gathered; opens
// read and decode on the thread pool and apply on the main thread, the last
// one started winning. Results hop back holding a QPointer: a manager that
// is gone by then changes nothing (a save still calls its completion and
// reports a failure).
//
// Neighbours come in through Services; every pointer is non-owning and must
// outlive the manager. A null neighbour is one that is not there: its share
// of a document is not written and not applied. A null hub makes every
// operation do nothing.

#include "model/ExternalControlConfig.h"
#include "model/OutputRoutingConfig.h"
#include "model/ProjectData.h"
#include "model/ProjectSettingsConfig.h"
#include "model/RecentProject.h"
#include "model/SessionRecoveryData.h"
#include "playout/ProjectFileService.h"
#include "project/GatheredProject.h"
#include "project/RecoverySnapshotTask.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::media {
class MediaReachabilityCache;
}
namespace tv::platform {
class PoolSerialQueue;
class SerialQueue;
class StepScheduler;
}  // namespace tv::platform
namespace tv::playout {
class SessionRecovery;
}

namespace tv::project {

class CueAddHost;
class ExternalControlTarget;
class ProgramTransport;
struct ProgramBuffersRecord;
struct PanelAddition;
class OutputRoutingTarget;
class ProjectBookmarks;
class ProjectHub;
class ProjectPanels;
class ProjectSettingsTarget;
struct OpenBookmarkNote;
class RecentProjectsStore;
class SessionRecoveryManager;
struct MediaIndex;
class StageCompositorTarget;
class StageSyncTarget;
class WatchFolderTarget;

class ProjectFileManager final : public QObject, public playout::ProjectFileService {
    Q_OBJECT

public:
    using Completion = std::function<void(bool)>;

    struct Services {
        ProjectHub* hub = nullptr;  // none: every operation does nothing
        OutputRoutingTarget* routing = nullptr;
        StageCompositorTarget* compositor = nullptr;
        ProjectSettingsTarget* settings = nullptr;  // none also means auto-save off
        ExternalControlTarget* externalControl = nullptr;
        StageSyncTarget* stageSync = nullptr;
        WatchFolderTarget* watchFolders = nullptr;
        ProjectPanels* panels = nullptr;  // none: no panel, the road ends as cancelled
        CueAddHost* cueAdds = nullptr;    // none: the add panels add nothing
        ProgramTransport* programTransport = nullptr;  // none: nothing resumed after a panel
        ProjectBookmarks* bookmarks = nullptr;  // none: stored URLs stand, no bookmarks made
        RecentProjectsStore* recentProjects = nullptr;  // none: the list stays empty
        playout::SessionRecovery* sessionRecovery = nullptr;  // none: recoveryManager clears
        // The snapshot file's generation and writer; none: snapshots are
        // gathered and dropped.
        SessionRecoveryManager* recoveryManager = nullptr;
        media::MediaReachabilityCache* reachabilityCache = nullptr;  // none: checked at once
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers on the main thread
        diagnostics::ErrorManager* errorManager = nullptr;  // none: ErrorManager::shared()
        // Runs the background half of a snapshot; none: the recovery
        // manager's writer on the global thread pool.
        std::function<void(RecoveryCapture)> runSnapshotTask;
        // Starts a cue's duration and thumbnail loading; none: not loaded.
        std::function<void(const model::PlaylistItem&)> loadCueMetadata;
    };

    // Period of the recovery snapshot timer.
    static constexpr std::chrono::seconds kRecoveryTimerPeriod{30};
    // Wait between an edit and its snapshot (every caller passes it).
    static constexpr double kRecoverySnapshotDelay = 1.5;  // seconds
    static constexpr std::chrono::seconds kSecondsPerMinute{60};

    static constexpr const char* kDefaultDocumentName = "Untitled Project.tsvq";
    static constexpr const char* kDocumentSuffix = ".tsvq";
    static constexpr const char* kAutoSaveStatus = "[Auto-Save] Triggering periodic project auto-save...";
    static constexpr const char* kSavedStatus = "Successfully saved project to ";
    static constexpr const char* kSaveFailedStatus = "Failed to save project: ";
    static constexpr const char* kNewProjectStatus = "Created new empty project.";
    static constexpr const char* kLoadedStatus = "Successfully loaded project from ";
    static constexpr const char* kLoadFailedStatus = "Failed to load project: ";
    static constexpr const char* kBookmarkFailedStatus = "Failed to resolve bookmark for item ";
    static constexpr const char* kLocateShowFolder = "Locate Show Folder";
    // Cue and layer names longer than this are cut when a document is
    // opened, with one warning that says so; a name is shown in list rows,
    // status lines and error entries, and a longer one only costs the main
    // thread (characters).
    static constexpr qsizetype kMaximumNameLength = 1024;
    static constexpr qsizetype kNameExcerptLength = 40;  // of the first cut name, in the warning
    static constexpr const char* kNamesShortenedTitle = "Long Names Shortened";
    static constexpr const char* kNamesShortenedMessage =
        "%1 cue or layer name(s) of this project were longer than %2 characters and were cut to that length, "
        "the first one beginning '%3'. Saving the project keeps the shortened names.";
    // Environment variable set by the test main: save-as shows no panel.
    static constexpr const char* kTestHarnessVariable = "TV_TEST_HARNESS";

    explicit ProjectFileManager(Services services, QObject* parent = nullptr);
    ~ProjectFileManager() override;

    ProjectFileManager(const ProjectFileManager&) = delete;
    ProjectFileManager& operator=(const ProjectFileManager&) = delete;

    // ---- published state ----
    [[nodiscard]] const std::optional<QUrl>& currentProjectURL() const { return currentProjectURL_; }
    [[nodiscard]] const std::vector<model::RecentProject>& recentProjects() const { return recentProjects_; }
    // Whether a repeating timer is armed.
    [[nodiscard]] bool hasAutoSaveTimer() const { return autoSaveToken_ != nullptr; }
    [[nodiscard]] bool hasRecoveryTimer() const { return recoveryToken_ != nullptr; }

    // ---- timers ----
    void startRecoveryTimer();
    // Re-arms the auto-save timer from the settings' interval (off at 0 or less).
    void scheduleAutoSave();
    void logStatus(const QString& text);

    // ---- settings blocks ----
    [[nodiscard]] std::optional<model::ProjectSettingsConfig> makeProjectSettingsConfig();
    void applyProjectSettingsConfig(const model::ProjectSettingsConfig& config);
    [[nodiscard]] std::optional<model::ExternalControlConfig> makeExternalControlConfig();
    void applyExternalControlConfig(const model::ExternalControlConfig& config);
    [[nodiscard]] std::optional<model::OutputRoutingConfig> makeOutputRoutingConfig();
    void applyOutputRoutingConfig(const model::OutputRoutingConfig& config);

    // ---- save, save as, new ----
    // `completion` runs exactly once on the main thread: true after the file
    // was written.
    void saveProject(Completion completion = {});
    void saveProjectAs(Completion completion = {});
    void newProject();

    // ---- add panels ----
    // Each shows its panel; the chosen media become numbered, undoable cues
    // (a folder or frames of numbered images one image-sequence cue per
    // sequence). Program buffers paused meanwhile are resumed after the
    // panel, whatever its answer.
    void showAddMediaPanel();
    void showImportSequencePanel();
    // One media file as a cue (its whole sequence when it is a frame of
    // one), through the cue adder; nothing while Show Mode is locked.
    void addCue(const QUrl& url);
    // Files dropped on the cue list: frames of one sequence become one cue,
    // a folder its sequences; a remote URL, a folder without a sequence and
    // a file of no playable kind or that cannot be read are refused, each
    // with one warning naming it and why; the rest become cues in order.
    // Nothing while Show Mode is locked. Returns at once: the folders are
    // listed and the files checked on a worker thread, and the cues come
    // on later turns, one per turn.
    void importDroppedFiles(const QList<QUrl>& urls);
    // Asks for the cue's new file, relinks it and, when other cues are
    // still missing, scans the chosen file's folder for them. Nothing when
    // no cue has that id or the panel is cancelled.
    void relinkMissingMedia(const QUuid& itemID);

    // ---- open ----
    void showOpenPanel();
    // Re-finds missing media below the document's folder and reports what
    // stays missing. The folder is indexed on the thread pool and applied on
    // the main thread; a newer run supersedes an older one. Without a
    // current document nothing is matched and it all happens at once.
    void rebaseMediaPaths();

    // ---- ProjectFileService ----
    void scheduleRecoverySnapshot(double delaySeconds) override;
    // Asks for the show folder with the panel.
    void batchRelinkFromShowFolder() override;
    [[nodiscard]] QString nextCueNumber() override;
    void clearCurrentProjectURL() override;
    void saveRecoverySnapshot() override;
    void restoreRecoveredSession(const model::SessionRecoveryData& data) override;
    void openProject(const QUrl& url, const std::optional<QByteArray>& bookmark = std::nullopt) override;
    void setRecentProjects(std::vector<model::RecentProject> projects) override;
    void showSettingsChanged() override;

    // ---- relink ----
    // Relinks every missing cue and compositor layer it can match by name
    // below `folder` (none: the operator picks it in a panel), then reports
    // the outcome. The folder is indexed on the thread pool and applied on
    // the main thread; a newer relink supersedes an older one. `completion`
    // runs exactly once on the main thread at the end, whatever happened
    // (cancelled, superseded, nothing missing, manager gone).
    void batchRelinkFromShowFolder(const std::optional<QString>& folder, std::function<void()> completion);

Q_SIGNALS:
    void currentProjectURLChanged();
    void recentProjectsChanged();

private:
    struct SaveJob;
    struct OpenOutcome;
    class RestoreHost;
    class RelinkHost;

    void setCurrentProjectURL(std::optional<QUrl> url);
    [[nodiscard]] bool showHasContent();
    void recoveryTick();
    void autoSaveTick();
    void armRepeating(std::unique_ptr<QObject>& token, std::chrono::nanoseconds period,
                      void (ProjectFileManager::*tick)());
    void scheduleRepeat(QObject* token, std::chrono::nanoseconds period, void (ProjectFileManager::*tick)());
    [[nodiscard]] diagnostics::ErrorManager& errors();

    // Main thread: the hub's shared list and the neighbours' blocks, no cue copied.
    [[nodiscard]] GatheredProject gatherProject();
    // Main thread: the neighbours' settings blocks alone.
    [[nodiscard]] GatheredProject gatherSettings();
    // The show is as `saved` has it (saved, opened or new): not changed, and
    // later settings changes are measured against its settings blocks.
    void markShowSaved(const GatheredProject& saved);
    void startSave(const QUrl& target, bool isSaveAs, Completion completion);
    void finishSave(const QUrl& target, bool isSaveAs, const QString& failure, const GatheredProject& saved);
    void createMissingLayerBookmarks(model::CompositionTimeline& timeline) const;
    void resolveLayerBookmarks(model::CompositionTimeline& timeline) const;
    // Whether kTestHarnessVariable is set: no panels, no prompts.
    [[nodiscard]] static bool runsUnderTestHarness();

    // Thread pool: the decoded document's bookmarks resolved, ready to apply.
    [[nodiscard]] static OpenOutcome prepareOpen(ProjectBookmarks* bookmarks, const model::ProjectData& decoded);
    void reportBookmarkNotes(const std::vector<OpenBookmarkNote>& notes);
    void finishOpen(std::uint64_t generation, const QUrl& url, OpenOutcome outcome);
    void applyProject(const QUrl& url, OpenOutcome& prepared);
    void applyStageCompositor(const model::ProjectData& project);
    void numberMissingCues();
    void checkReachabilityThenRebase();
    [[nodiscard]] bool hasRebaseWork();
    // `index` none: no document folder, nothing is matched.
    void applyRebase(std::uint64_t generation, const MediaIndex* index);
    void reportMissingMedia(const std::vector<QString>& missingNames);
    [[nodiscard]] playout::SessionRecovery* recoveryFile() const;
    void showAddPanel(bool importSequences);
    void finishAddPanel(bool importSequences, const std::vector<QUrl>& chosen, const ProgramBuffersRecord& record);
    void finishRelink(const QUuid& itemID, const QUrl& chosen);
    void finishDrop(std::vector<PanelAddition> additions, const std::vector<std::pair<QString, QString>>& refusals);
    void addDroppedOneByOne(std::shared_ptr<std::vector<PanelAddition>> additions, size_t next);
    void applyRelinkIndex(std::uint64_t generation, const QString& folder, const MediaIndex& index);

    Services services_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::optional<QUrl> currentProjectURL_;
    std::vector<model::RecentProject> recentProjects_;
    // Contexts of the armed steps: deleting one cancels its pending steps.
    std::unique_ptr<QObject> autoSaveToken_;
    std::unique_ptr<QObject> recoveryToken_;
    std::unique_ptr<QObject> debouncedSnapshotToken_;
    std::uint64_t openGeneration_ = 0;
    std::uint64_t relinkGeneration_ = 0;
    std::uint64_t rebaseGeneration_ = 0;
    // Encodes and writes saves one at a time, in gathering order.
    std::unique_ptr<platform::SerialQueue> saveQueue_;
    // The settings blocks as last saved, opened, made new or checked.
    GatheredProject savedSettings_;
    // Sorts dropped files, one drop at a time; made on the first drop.
    std::unique_ptr<platform::PoolSerialQueue> dropSorting_;
};

}  // namespace tv::project
