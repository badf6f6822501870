#include "devices/RoutingManagerSnapshotSource.h"

#include "output/OutputRoutingManager.h"

namespace tv::devices {

std::shared_ptr<const output::OutputRoutingSnapshot> RoutingManagerSnapshotSource::routingSnapshot() const
{
    return manager_.currentSnapshot();
}

}  // namespace tv::devices
