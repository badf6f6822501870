#pragma once
// OutputRoutingCanvasAdapter: the playout engine's view of the canvas
// outputs, read straight from the output routing manager. Main thread only,
// like the manager's published state.

#include "playout/CanvasRouting.h"

namespace tv::output {
class OutputRoutingManager;
}

namespace tv::playout {

class OutputRoutingCanvasAdapter final : public CanvasRouting {
public:
    // `routing` is non-owning and must outlive the adapter.
    explicit OutputRoutingCanvasAdapter(output::OutputRoutingManager& routing) : routing_(routing) {}

    [[nodiscard]] std::vector<model::CanvasDisplayConfig> canvasDisplays() override;

private:
    output::OutputRoutingManager& routing_;
};

}  // namespace tv::playout
