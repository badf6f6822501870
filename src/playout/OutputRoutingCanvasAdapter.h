#pragma once
// OutputRoutingCanvasAdapter: the playout side's view of the output canvas,
// read straight from the output routing manager: its outputs, NDI binding,
// grid, layout calls, the snapshot the output sinks read and every change
// it announces. Main thread only, like the manager's published state; the
// snapshot source is read from the sinks' queues.

#include "playout/CanvasRouting.h"

#include <memory>

namespace tv::devices {
class RoutingManagerSnapshotSource;
}
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::playout {

class OutputRoutingCanvasAdapter final : public CanvasRouting {
public:
    // `routing` is non-owning and must outlive the adapter.
    explicit OutputRoutingCanvasAdapter(output::OutputRoutingManager& routing);
    // Owns the routing manager.
    explicit OutputRoutingCanvasAdapter(std::unique_ptr<output::OutputRoutingManager> routing);
    ~OutputRoutingCanvasAdapter() override;

    [[nodiscard]] std::vector<model::CanvasDisplayConfig> canvasDisplays() override;
    [[nodiscard]] std::optional<qint64> ndiBoundOutputIndex() override;
    [[nodiscard]] qint64 canvasGridColumns() override;
    [[nodiscard]] qint64 canvasGridRows() override;
    void rebuildCanvasLayout(qint64 columns, qint64 rows) override;
    [[nodiscard]] model::CanvasResolutionPreset canvasResolutionPreset() override;
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) override;
    void setCustomCanvasWidth(qint64 pixels) override;
    void setCustomCanvasHeight(qint64 pixels) override;
    void recomputeEffectiveCanvasSize() override;
    [[nodiscard]] QSize effectiveCanvasSize() override;
    [[nodiscard]] bool isKeystoneEnabled() override;
    [[nodiscard]] QString videoWallGravity() override;
    [[nodiscard]] double videoWallCustomScaleX() override;
    [[nodiscard]] double videoWallCustomScaleY() override;
    // The routing manager keeps the hub's output host weakly.
    void attachHub(PlaylistManager& hub) override;
    [[nodiscard]] std::weak_ptr<devices::RoutingSnapshotSource> routingSnapshotSource() override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> onChange) override;

    [[nodiscard]] output::OutputRoutingManager& routing() { return routing_; }

private:
    std::unique_ptr<output::OutputRoutingManager> ownedRouting_;  // set when this owns it
    output::OutputRoutingManager& routing_;
    // The sinks hold it weakly; it goes with the adapter, before the manager.
    std::shared_ptr<devices::RoutingManagerSnapshotSource> snapshotSource_;
};

}  // namespace tv::playout
