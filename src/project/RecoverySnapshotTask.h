#pragma once
// The background half of a recovery snapshot: from a capture of the show
// made on the main thread, build the snapshot (missing layer bookmarks made,
// timestamp now, the project file's bookmark, its name), write it through
// the manager's writer and hand the status line back to the main thread.
//
// Start on the main thread; the work runs on a thread pool. The status
// callback runs on the main thread only while `context` lives.

#include "model/ProjectData.h"
#include "project/GatheredProject.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class QObject;
class QThreadPool;

namespace tv::project {

class ProjectBookmarks;
class SnapshotWriter;

struct RecoveryCapture {
    GatheredProject project;  // the cue list shared with the hub
    std::optional<QUrl> projectURL;
    std::uint64_t generation = 0;  // SessionRecoveryManager::currentGeneration() at capture
    // Makes the layers' missing bookmarks and the project file's, off the
    // main thread; none: no bookmarks. Not owned; must outlive the task.
    ProjectBookmarks* bookmarks = nullptr;
};

// "[Auto-Recovery] Saved session recovery snapshot (N cues, M compositor layers)."
[[nodiscard]] QString snapshotSavedStatus(const model::ProjectData& project);

void startRecoverySnapshot(const SnapshotWriter& writer, RecoveryCapture capture, QObject* context,
                           std::function<void(const QString& status)> logStatus, QThreadPool* pool = nullptr);

}  // namespace tv::project
