#pragma once
// The cue metadata loader's view of the playout hub: a loaded duration,
// thumbnail or waveform goes into the hub's cue list as one assignment, and
// a media file error's "Locate Show Folder" runs the project files' relink.
// Main thread only.

#include "project/CueMetadataLoader.h"

namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

class HubCueMetadataHost final : public project::CueMetadataHost {
public:
    // Non-owning; the hub must outlive this host.
    explicit HubCueMetadataHost(playout::PlaylistManager& hub);

    [[nodiscard]] std::optional<model::PlaylistItem> item(const QUuid& id) const override;
    void writeItem(const model::PlaylistItem& item) override;
    void logStatus(const QString& text) override;
    void batchRelinkFromShowFolder() override;

private:
    playout::PlaylistManager& hub_;
};

}  // namespace tv::app
