#pragma once
// OutputRoutingSnapshotCell: where the routing manager publishes its latest
// snapshot and the frame threads pick it up. Shared, so that a render queue
// still reading while the manager goes holds the cell, never the manager:
// the readers keep a weak handle and see no routing once the manager (the
// cell's only owner) has gone.
//
// Threads: publish() on the routing manager's (main) thread, current() on
// any; the lock is held for one shared_ptr copy.

#include "output/OutputRoutingSnapshot.h"

#include <memory>
#include <mutex>
#include <utility>

namespace tv::output {

class OutputRoutingSnapshotCell {
public:
    [[nodiscard]] std::shared_ptr<const OutputRoutingSnapshot> current() const
    {
        const std::lock_guard lock(lock_);
        return snapshot_;
    }

    void publish(std::shared_ptr<const OutputRoutingSnapshot> next)
    {
        {
            const std::lock_guard lock(lock_);
            std::swap(snapshot_, next);
        }
        // The retired snapshot is released here, outside the lock.
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const OutputRoutingSnapshot> snapshot_;
};

// The current snapshot through a weak handle; empty once the publisher has
// gone.
[[nodiscard]] inline std::shared_ptr<const OutputRoutingSnapshot>
currentSnapshot(const std::weak_ptr<const OutputRoutingSnapshotCell>& cell)
{
    const std::shared_ptr<const OutputRoutingSnapshotCell> held = cell.lock();
    return held ? held->current() : nullptr;
}

}  // namespace tv::output
