#pragma once
// The timer-driven output sinks (frame sharing and SDI) as the hub wires
// them at start-up: it hands them the routing they cut their slices from,
// the frame-sharing sink first. They hold it weakly and never let go of it
// by themselves. Main thread only.

#include <memory>

namespace tv::devices {
class RoutingSnapshotSource;
}

namespace tv::playout {

class OutputSinks {
public:
    virtual ~OutputSinks() = default;

    // Each sink takes `routing` under its own routing lock.
    virtual void attachRouting(std::weak_ptr<devices::RoutingSnapshotSource> routing) = 0;
};

}  // namespace tv::playout
