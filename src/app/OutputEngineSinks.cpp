/*
 * Owns the output engine handed in at construction and forwards the routing source to it. The
 * assert enforces the never-null rule that engine() and attachRouting rely on.
 */
#include "app/OutputEngineSinks.h"

#include "devices/OutputEngineManager.h"

#include <cassert>
#include <utility>

namespace tv::app {

OutputEngineSinks::OutputEngineSinks(std::unique_ptr<devices::OutputEngineManager> engine)
    : engine_(std::move(engine))
{
    assert(engine_);
}

OutputEngineSinks::~OutputEngineSinks() = default;

void OutputEngineSinks::attachRouting(std::weak_ptr<devices::RoutingSnapshotSource> routing)
{
    engine_->attachRouting(routing);
}

}  // namespace tv::app
