#pragma once
// RoutingSnapshotSource: what the output sinks read of the output routing:
// its current immutable snapshot (the outputs and which of them feed frame
// sharing, SDI and NDI). The routing manager provides it; sinks hold it
// weakly, so they never keep it alive.
//
// Threads: any; the snapshot is swapped under the provider's own lock.

#include <memory>

namespace tv::output {
struct OutputRoutingSnapshot;
}

namespace tv::devices {

class RoutingSnapshotSource {
public:
    virtual ~RoutingSnapshotSource() = default;

    // The current snapshot; nullptr before the first one.
    [[nodiscard]] virtual std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const = 0;
};

}  // namespace tv::devices
