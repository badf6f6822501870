/*
 * Hands the sinks the routing manager's current snapshot by reading the manager's snapshot cell,
 * captured once at construction.
 */
#include "devices/RoutingManagerSnapshotSource.h"

#include "output/OutputRoutingManager.h"

namespace tv::devices {

RoutingManagerSnapshotSource::RoutingManagerSnapshotSource(const output::OutputRoutingManager& manager)
    : cell_(manager.snapshotCell())
{
}

std::shared_ptr<const output::OutputRoutingSnapshot> RoutingManagerSnapshotSource::routingSnapshot() const
{
    return output::currentSnapshot(cell_);
}

}  // namespace tv::devices
