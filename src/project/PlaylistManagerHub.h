#pragma once
// The playlist manager as the project roads see it. The dirty flag is the
// manager's own, the one the open confirmation and the quit prompt read:
// a copy kept here would say clean where the hub says dirty. Main thread
// only.

#include "project/ProjectHub.h"

namespace tv::playout {
class PlaylistManager;
}

namespace tv::project {

class PlaylistManagerHub final : public ProjectHub {
public:
    // Non-owning; the manager must outlive this.
    explicit PlaylistManagerHub(playout::PlaylistManager& manager) : manager_(manager) {}

    std::shared_ptr<const CueList> sharedItems() override;
    void setItems(std::vector<model::PlaylistItem> items) override;
    void editItems(const std::function<void(CueList&)>& edit) override;
    void clearSelection() override;
    void selectAndLoad(const model::PlaylistItem& cue) override;
    void endAll() override;
    void clearPreview() override;
    void clearUndoHistory() override;
    bool isDirty() override;
    void setIsDirty(bool dirty) override;
    bool isCompositorMode() override;
    void setIsCompositorMode(bool on) override;
    void leaveCompositorMode() override;

private:
    playout::PlaylistManager& manager_;
};

}  // namespace tv::project
