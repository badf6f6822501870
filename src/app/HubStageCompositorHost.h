#pragma once
// The stage compositor's host on the playout hub: the hub's cue list and
// modes, its project files' cue numbering, the recent-composition list in
// the hub's defaults, the routing's canvas, the operator's theme and the
// composition documents read from disk. Main thread only, but
// readCompositionDocument.

#include "compositor/StageCompositorHost.h"
#include "playout/Subscription.h"

#include <functional>
#include <vector>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

class HubStageCompositorHost final : public compositor::StageCompositorHost {
public:
    // `hub` must outlive every call but readCompositionDocument. `theme`
    // reads the operator's theme; none: the dark theme.
    explicit HubStageCompositorHost(playout::PlaylistManager& hub, std::function<model::AppTheme()> theme = {});
    ~HubStageCompositorHost() override;

    std::optional<model::PlaylistItem> item(const QUuid& id) override;
    bool hasItem(const QUuid& id) override;
    bool mirrorComposition(const QUuid& itemID, const model::CompositionTimeline& timeline, double duration,
                           const std::optional<QString>& name) override;
    QString nextCueNumber() override;
    bool isCompositorMode() override;
    bool isCompositionOnAir() override;
    std::vector<model::RecentProject> loadRecentCompositions() override;
    model::Result<void> addRecentComposition(const QUrl& url) override;
    model::Result<model::CompositionProjectData> readCompositionDocument(const QString& path) override;
    int canvasWidth() override;
    int canvasHeight() override;
    model::CanvasResolutionPreset canvasResolutionPreset() override;
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) override;
    void setCustomCanvasWidth(qint64 pixels) override;
    void setCustomCanvasHeight(qint64 pixels) override;
    void rebuildCanvasLayout() override;
    model::AppTheme appTheme() override;
    void observeChanges(std::function<void()> onChange) override;

private:
    playout::PlaylistManager& hub_;
    std::function<model::AppTheme()> theme_;
    std::vector<playout::Subscription> subscriptions_;
};

}  // namespace tv::app
