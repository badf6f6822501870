/*
 * Sets up the manager and its timers and resets the show: the constructor picks a scheduler, loads
 * the recent list and arms the recovery and auto-save timers, each repeating step bound to a token
 * QObject whose deletion cancels it. Recovery ticks snapshot a show that has content; auto-save
 * ticks also save when a document URL exists. newProject empties the hub, resets each neighbour
 * that is present and forgets the document and its snapshot.
 */
#include "project/ProjectFileManager.h"
#include "platform/PoolSerialQueue.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SerialQueue.h"
#include "playout/SessionRecovery.h"
#include "project/CueNumbering.h"
#include "project/ExternalControlTarget.h"
#include "project/OutputRoutingTarget.h"
#include "project/ProjectHub.h"
#include "project/ProjectSettingsTarget.h"
#include "project/RecentProjectsStore.h"
#include "project/SessionRecoveryManager.h"
#include "project/StageCompositorTarget.h"
#include "project/StageSyncTarget.h"


namespace tv::project {

namespace {

constexpr const char* kSaveQueueLabel = "com.tessaro.project.saveQueue";

// A timeline counts as content when any track holds at least one layer; empty tracks alone do not.
bool timelineHasLayers(const model::CompositionTimeline& timeline)
{
    for (const auto& track : timeline.tracks) {
        if (!track.layers.empty())
            return true;
    }
    return false;
}

// Fractional seconds to whole nanoseconds: 1.5 gives 1,500,000,000 ns.
std::chrono::nanoseconds secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

ProjectFileManager::ProjectFileManager(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      saveQueue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kSaveQueueLabel)))
{
    // The fallback scheduler is set before the timers below are armed, since both dereference
    // services_.scheduler.
    if (!services_.scheduler) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        services_.scheduler = ownScheduler_.get();
    }
    if (services_.recentProjects)
        recentProjects_ = services_.recentProjects->loadRecentProjects();
    scheduleAutoSave();
    startRecoveryTimer();
    // The baseline against which later settings changes are measured.
    if (services_.hub)
        savedSettings_ = gatherSettings();
}

// The save queue finishes the writes already gathered; their results find
// no manager and change nothing here.
ProjectFileManager::~ProjectFileManager() = default;

bool ProjectFileManager::runsUnderTestHarness() { return qEnvironmentVariableIsSet(kTestHarnessVariable); }

void ProjectFileManager::setCurrentProjectURL(std::optional<QUrl> url)
{
    currentProjectURL_ = std::move(url);
    // Emitted on every call, even when the URL is unchanged.
    Q_EMIT currentProjectURLChanged();
}

void ProjectFileManager::setRecentProjects(std::vector<model::RecentProject> projects)
{
    recentProjects_ = std::move(projects);
    Q_EMIT recentProjectsChanged();
}

void ProjectFileManager::clearCurrentProjectURL()
{
    setCurrentProjectURL(std::nullopt);
}

QString ProjectFileManager::nextCueNumber()
{
    if (!services_.hub)
        return QStringLiteral("1");
    return project::nextCueNumber(*services_.hub->sharedItems());
}

playout::SessionRecovery* ProjectFileManager::recoveryFile() const
{
    // A given sessionRecovery wins; otherwise the recovery manager, which may itself be null, so
    // callers check the result.
    if (services_.sessionRecovery)
        return services_.sessionRecovery;
    return services_.recoveryManager;
}

diagnostics::ErrorManager& ProjectFileManager::errors()
{
    return services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
}

void ProjectFileManager::logStatus(const QString& text)
{
    qCInfo(diagnostics::AppLogger::fileIO(), "%s", qUtf8Printable(text));
    // Always logged; reported to the error manager only when a hub exists.
    if (services_.hub)
        errors().report(text, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

bool ProjectFileManager::showHasContent()
{
    if (!services_.hub)
        return false;
    // Cues or compositor layers make content; the timers skip a show with neither.
    if (!services_.hub->sharedItems()->empty())
        return true;
    return services_.compositor && timelineHasLayers(services_.compositor->timeline());
}

// ---- timers ----

void ProjectFileManager::armRepeating(std::unique_ptr<QObject>& token, std::chrono::nanoseconds period,
                                      void (ProjectFileManager::*tick)())
{
    // Assigning a new token destroys the old one with its pending steps, so re-arming never leaves
    // two timers running.
    token = std::make_unique<QObject>();
    scheduleRepeat(token.get(), period, tick);
}

// The token owns the timer: its steps run only while it lives, and it lives
// inside this manager. Each firing arms the next one before its tick, so a
// slow tick does not shift the period.
void ProjectFileManager::scheduleRepeat(QObject* token, std::chrono::nanoseconds period,
                                        void (ProjectFileManager::*tick)())
{
    // Tokens are members of this manager, so a live token means a live manager and the captured
    // this cannot dangle.
    services_.scheduler->schedule(period, token, [this, token, period, tick] {
        scheduleRepeat(token, period, tick);
        (this->*tick)();
    });
}

void ProjectFileManager::startRecoveryTimer()
{
    armRepeating(recoveryToken_, kRecoveryTimerPeriod, &ProjectFileManager::recoveryTick);
}

void ProjectFileManager::scheduleAutoSave()
{
    // Reset first: with no hub, no settings or an interval of 0 or less, the timer stays off and
    // hasAutoSaveTimer is false.
    autoSaveToken_.reset();
    if (!services_.hub || !services_.settings)
        return;
    const qint64 minutes = services_.settings->autoSaveInterval();
    if (minutes <= 0)
        return;
    model::ProjectSettingsConfig period;
    period.autoSaveInterval = minutes;
    const auto seconds = period.autoSavePeriodSeconds();
    // The config's own period when it gives one; otherwise minutes times 60, so an interval of 5
    // gives 300 s.
    armRepeating(autoSaveToken_, std::chrono::seconds(seconds.value_or(minutes * kSecondsPerMinute.count())),
                 &ProjectFileManager::autoSaveTick);
}

void ProjectFileManager::scheduleRecoverySnapshot(double delaySeconds)
{
    // A new token cancels the step still pending, so calls 1 s apart with a 1.5 s delay give one
    // snapshot, 1.5 s after the last call.
    debouncedSnapshotToken_ = std::make_unique<QObject>();
    services_.scheduler->schedule(secondsToDuration(delaySeconds), debouncedSnapshotToken_.get(),
                                  [this] { recoveryTick(); });
}

void ProjectFileManager::recoveryTick()
{
    if (showHasContent())
        saveRecoverySnapshot();
}

void ProjectFileManager::autoSaveTick()
{
    // The snapshot is written even for an untitled show; only a show with a document URL is also
    // saved.
    if (!showHasContent())
        return;
    saveRecoverySnapshot();
    if (currentProjectURL_) {
        logStatus(QString::fromLatin1(kAutoSaveStatus));
        saveProject();
    }
}

// ---- new ----

void ProjectFileManager::newProject()
{
    auto* hub = services_.hub;
    if (!hub)
        return;
    hub->endAll();
    hub->clearPreview();
    hub->setItems({});
    hub->clearSelection();
    if (services_.routing)
        services_.routing->resetRouting();
    // Cleared after the list is replaced, so no undo step leads back to the old show's cues.
    hub->clearUndoHistory();
    if (services_.compositor)
        services_.compositor->newComposition();
    if (hub->isCompositorMode())
        hub->leaveCompositorMode();
    // Each external input and engine is stopped or disabled, so the new show does not react to
    // OSC, LTC, Art-Net, MIDI or timecode chase.
    if (auto* control = services_.externalControl) {
        control->stopOSCServer();
        control->stopLTCEngine();
        control->setArtNetEngineEnabled(false);
        control->stopArtNetServer();
        control->setMIDIEnabled(false);
        control->setTimecodeChaseEnabled(false);
    }
    if (services_.stageSync)
        services_.stageSync->setRole(model::SyncRedundancyRole::standalone);
    // The settings after these resets become the baseline, so the new show starts out unchanged.
    markShowSaved(gatherSettings());
    setCurrentProjectURL(std::nullopt);
    // The old show's snapshot is dropped, so it does not outlive the show it was taken from.
    if (auto* recovery = recoveryFile())
        recovery->clearSnapshot();
    logStatus(QString::fromLatin1(kNewProjectStatus));
}

}  // namespace tv::project
