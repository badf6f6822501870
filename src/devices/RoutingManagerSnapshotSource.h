#pragma once
// RoutingManagerSnapshotSource: the output routing manager's snapshot as the
// sinks read it. The hub makes one for its routing manager, hands it to the
// output engine (which holds it weakly) and drops it before the manager
// goes, so the sinks then see no routing.
//
// Threads: made and dropped on the main thread; routingSnapshot() any
// thread (the manager's snapshot read is).

#include "devices/RoutingSnapshotSource.h"

namespace tv::output {
class OutputRoutingManager;
}

namespace tv::devices {

class RoutingManagerSnapshotSource final : public RoutingSnapshotSource {
public:
    // `manager` is non-owning and must outlive this object.
    explicit RoutingManagerSnapshotSource(const output::OutputRoutingManager& manager) : manager_(manager) {}

    [[nodiscard]] std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override;

private:
    const output::OutputRoutingManager& manager_;
};

}  // namespace tv::devices
