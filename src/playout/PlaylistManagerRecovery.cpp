// The crash-recovery offer: a snapshot left by a session that ended without
// its termination sequence is held in pendingCrashRecovery until the
// operator restores or discards it.

#include "diagnostics/ErrorManager.h"
#include "model/SessionRecoveryData.h"
#include "platform/MediumDateFormat.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"
#include "playout/SessionRecovery.h"

#include <QLocale>

namespace tv::playout {

namespace {

constexpr const char* kOfferMessage =
    "[SessionRecovery] Unclean shutdown detected. Available recovery snapshot from %1 with %2 cues.";
constexpr const char* kDiscardMessage = "[SessionRecovery] User discarded crashed session recovery snapshot.";

}  // namespace

void PlaylistManager::setPendingCrashRecovery(std::unique_ptr<model::SessionRecoveryData> offer)
{
    Q_EMIT objectWillChange();
    pendingCrashRecovery_ = std::move(offer);
    Q_EMIT pendingCrashRecoveryChanged();
}

void PlaylistManager::checkForCrashRecovery()
{
    SessionRecovery* recovery = services_.sessionRecovery;
    if (!recovery || !recovery->hasRecoverableSession())
        return;
    std::optional<model::SessionRecoveryData> snapshot = recovery->loadSnapshot();
    // An empty snapshot is no offer; its file is left in place.
    if (!snapshot || snapshot->projectData.items().empty())
        return;
    // The process locale (the system's unless the program sets a default),
    // in the time zone the snapshot is shown in: local time.
    const QString when =
        platform::formatMediumDateShortTime(snapshot->timestamp.toLocalTime(), QLocale());
    const QString message = QString::fromLatin1(kOfferMessage)
                                .arg(when)
                                .arg(static_cast<qulonglong>(snapshot->projectData.items().size()));
    setPendingCrashRecovery(std::make_unique<model::SessionRecoveryData>(std::move(*snapshot)));
    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    errors.report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

void PlaylistManager::restoreCrashRecovery()
{
    if (!pendingCrashRecovery_)
        return;
    if (services_.projectFiles)
        services_.projectFiles->restoreRecoveredSession(*pendingCrashRecovery_);
    setPendingCrashRecovery(nullptr);
    if (services_.sessionRecovery)
        services_.sessionRecovery->clearSnapshot();
    if (services_.projectFiles)
        services_.projectFiles->saveRecoverySnapshot();
}

void PlaylistManager::dismissCrashRecovery()
{
    if (pendingCrashRecovery_)
        setPendingCrashRecovery(nullptr);
}

void PlaylistManager::discardCrashRecovery()
{
    setPendingCrashRecovery(nullptr);
    if (services_.sessionRecovery)
        services_.sessionRecovery->clearSnapshot();
    diagnostics::ErrorManager& errors =
        services_.errorManager ? *services_.errorManager : diagnostics::ErrorManager::shared();
    errors.report(QString::fromLatin1(kDiscardMessage), diagnostics::ErrorSeverity::info,
                  diagnostics::KnownErrorCategory::general);
}

}  // namespace tv::playout
