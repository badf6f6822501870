#pragma once
// OutputEngineSinks: the hub's output sinks on the devices' output engine
// (the frame-sharing and SDI sinks), which it owns: made when the hub
// makes the sinks, gone with the hub. Main thread only.

#include "playout/OutputSinks.h"

#include <memory>

namespace tv::devices {
class OutputEngineManager;
}

namespace tv::app {

class OutputEngineSinks final : public playout::OutputSinks {
public:
    explicit OutputEngineSinks(std::unique_ptr<devices::OutputEngineManager> engine);
    ~OutputEngineSinks() override;

    // The frame-sharing sink takes it first, then the SDI sink.
    void attachRouting(std::weak_ptr<devices::RoutingSnapshotSource> routing) override;

    [[nodiscard]] devices::OutputEngineManager& engine() { return *engine_; }

private:
    std::unique_ptr<devices::OutputEngineManager> engine_;  // never null
};

}  // namespace tv::app
