/*
 * Installs two factories on the hub's services: one that makes the external-control manager from
 * the neighbours and remembers it, and one wrapping the compositor-editing factory so the manager
 * is handed the compositor's model a turn later. projectTarget() then adapts the remembered
 * manager on first use.
 */
#include "app/ExternalControlAssembly.h"

#include "app/ExternalControlProjectTarget.h"
#include "control/ExternalControlManager.h"
#include "playout/CompositorEditing.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"

namespace tv::app {

ExternalControlAssembly::ExternalControlAssembly(Neighbours neighbours) : neighbours_(std::move(neighbours)) {}

ExternalControlAssembly::~ExternalControlAssembly() = default;

void ExternalControlAssembly::install(playout::PlayoutServices& services)
{
    services.externalControl = nullptr;  // the manager, not a stand-in
    services.make.externalControl = [this](playout::PlaylistManager& hub) {
        control::ExternalControlManager::Options options;
        // A defaults object given as a neighbour wins; otherwise the hub's own defaults are used.
        options.defaults = neighbours_.defaults ? neighbours_.defaults : hub.services().defaults;
        options.scheduler = neighbours_.scheduler;
        options.errors = neighbours_.errorManager;
        options.path = neighbours_.path;
        options.wallClock = neighbours_.wallClock;
        if (neighbours_.engines)
            options.engines = neighbours_.engines(hub);
        auto manager = std::make_unique<control::ExternalControlManager>(std::move(options));
        manager_ = manager.get();
        // A new manager invalidates any target made for an earlier one, so the next
        // projectTarget() call builds it again.
        projectTarget_.reset();
        return manager;
    };
    // The hub makes the compositor's model after the manager; the manager
    // gets it on the next turn, once the hub is whole.
    auto makeEditing = services.make.compositorEditing;
    // Without a compositor-editing factory, the manager is never handed a compositor.
    if (!makeEditing)
        return;
    services.make.compositorEditing = [this, makeEditing](playout::PlaylistManager& hub) {
        auto editing = makeEditing(hub);
        // Queued on the hub, the handover runs after the hub has finished building, when the
        // compositor's model can be asked for.
        QMetaObject::invokeMethod(
            &hub,
            [this] {
                if (manager_ && neighbours_.compositor)
                    manager_->setCompositor(neighbours_.compositor());
            },
            Qt::QueuedConnection);
        return editing;
    };
}

project::ExternalControlTarget* ExternalControlAssembly::projectTarget()
{
    if (!manager_)
        return nullptr;
    if (!projectTarget_)
        projectTarget_ = std::make_unique<ExternalControlProjectTarget>(*manager_);
    return projectTarget_.get();
}

}  // namespace tv::app
