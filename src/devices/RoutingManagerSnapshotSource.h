#pragma once
// RoutingManagerSnapshotSource: the output routing manager's snapshot as the
// sinks read it. The hub makes one for its routing manager, hands it to the
// output engine (which holds it weakly) and drops it before the manager
// goes, so the sinks then see no routing. It reads the manager's snapshot
// cell, held weakly, so a sink still holding it as the manager goes reads
// no routing either.
//
// Threads: made and dropped on the main thread; routingSnapshot() any
// thread (the manager's snapshot read is).

#include "devices/RoutingSnapshotSource.h"

#include <memory>

namespace tv::output {
class OutputRoutingManager;
class OutputRoutingSnapshotCell;
}

namespace tv::devices {

class RoutingManagerSnapshotSource final : public RoutingSnapshotSource {
public:
    explicit RoutingManagerSnapshotSource(const output::OutputRoutingManager& manager);

    [[nodiscard]] std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override;

private:
    const std::weak_ptr<const output::OutputRoutingSnapshotCell> cell_;
};

}  // namespace tv::devices
