#pragma once
// The playlist manager as the project roads see it. The dirty flag is kept
// here until the hub publishes one of its own. Main thread only.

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
    bool isDirty() override { return isDirty_; }
    void setIsDirty(bool dirty) override { isDirty_ = dirty; }
    bool isCompositorMode() override;
    void setIsCompositorMode(bool on) override;
    void leaveCompositorMode() override;

private:
    playout::PlaylistManager& manager_;
    bool isDirty_ = false;
};

}  // namespace tv::project
