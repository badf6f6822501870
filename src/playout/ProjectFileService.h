#pragma once
// What playout asks of the project files: a recovery snapshot after a cue
// list change, the relink of missing media from a show folder, the number
// for a new cue and forgetting the open document. Main thread only.

#include <QString>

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
};

}  // namespace tv::playout
