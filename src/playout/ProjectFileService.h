#pragma once
// What playout asks of the project files: a recovery snapshot after a cue
// list change or now, restoring a snapshot, opening a document, the relink
// of missing media from a show folder, the number for a new cue, the recent
// list, forgetting the open document and whether a settings change changed
// the show. Main thread only.

#include "model/RecentProject.h"
#include "model/SessionRecoveryData.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tv::playout {

class ProjectFileService {
public:
    virtual ~ProjectFileService() = default;

    // Replaces a pending snapshot write by one `delaySeconds` from now.
    virtual void scheduleRecoverySnapshot(double delaySeconds) = 0;
    // Asks the operator for a show folder and relinks missing media by name.
    virtual void batchRelinkFromShowFolder() = 0;
    // The cue number for a new cue: one above the largest whole number among
    // the list's cue numbers, or the count of cues plus one.
    [[nodiscard]] virtual QString nextCueNumber() = 0;
    // The cue list no longer belongs to the open document.
    virtual void clearCurrentProjectURL() = 0;

    // Writes the recovery snapshot of the current show now; deletes it when
    // the show is empty.
    virtual void saveRecoverySnapshot() = 0;
    // Restores a snapshot's show into the hub, with its own messages.
    virtual void restoreRecoveredSession(const model::SessionRecoveryData& data) = 0;
    // Loads the document in the background and applies it on the main
    // thread, reporting its own failures.
    virtual void openProject(const QUrl& url, const std::optional<QByteArray>& bookmark = std::nullopt) = 0;
    // The published recent-projects list.
    virtual void setRecentProjects(std::vector<model::RecentProject> projects) = 0;
    // A neighbour whose settings a save keeps (routing, project settings,
    // external control, stage sync, watch folders) published a change: the
    // show is marked changed when what a save would write differs from what
    // was last opened, saved or checked.
    virtual void showSettingsChanged() = 0;
};

}  // namespace tv::playout
