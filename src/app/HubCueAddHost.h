#pragma once
// The cue adder's view of the playout hub: the playlist manager's cue list,
// selection, Show Mode lock and undo history, with the platform's bookmarks
// and the operator's defaults for new cues. Main thread only.

#include "project/CueAdder.h"

#include <functional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::playout {
class PlaylistManager;
}
namespace tv::project {
class ProjectBookmarks;
class ProjectSettingsTarget;
}  // namespace tv::project

namespace tv::app {

class HubCueAddHost final : public project::CueAddHost {
public:
    struct Options {
        // Non-owning; each must outlive this host.
        project::ProjectSettingsTarget* settings = nullptr;  // none: the initial cue defaults
        diagnostics::ErrorManager* errors = nullptr;         // none: ErrorManager::shared()
        // Starts a new cue's duration and thumbnail loading; none: not loaded.
        std::function<void(const model::PlaylistItem&)> loadCueMetadata;
    };

    // Non-owning; the hub and the bookmarks must outlive this host.
    HubCueAddHost(playout::PlaylistManager& hub, project::ProjectBookmarks& bookmarks, Options options);

    [[nodiscard]] std::vector<model::PlaylistItem> items() const override;
    void setItems(std::vector<model::PlaylistItem> items) override;
    [[nodiscard]] std::optional<QUuid> selectedItemID() const override;
    void selectItem(const QUuid& id) override;
    [[nodiscard]] bool isShowModeLocked() const override;
    void removeItems(const std::vector<QUuid>& ids, const QString& actionName) override;
    [[nodiscard]] platform::UndoManager& undoManager() override;
    [[nodiscard]] QObject* undoTarget() override;
    [[nodiscard]] project::NewCueDefaults newCueDefaults() const override;
    [[nodiscard]] std::optional<QByteArray> makeBookmark(const QUrl& url) override;
    // Reported on a later turn of the main thread.
    void reportBookmarkFailure(const QUrl& url) override;
    void loadCueMetadata(const model::PlaylistItem& item) override;

private:
    playout::PlaylistManager& hub_;
    project::ProjectBookmarks& bookmarks_;
    Options options_;
};

}  // namespace tv::app
