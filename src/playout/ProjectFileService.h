#pragma once
// What playout asks of the project files: a recovery snapshot after a cue
// list change, and the relink of missing media from a show folder. Main
// thread only.

namespace tv::playout {

class ProjectFileService {
public:
    virtual ~ProjectFileService() = default;

    // Replaces a pending snapshot write by one `delaySeconds` from now.
    virtual void scheduleRecoverySnapshot(double delaySeconds) = 0;
    // Asks the operator for a show folder and relinks missing media by name.
    virtual void batchRelinkFromShowFolder() = 0;
};

}  // namespace tv::playout
