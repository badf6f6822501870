/*
 * Presents the output routing manager through the CanvasRouting interface. Nearly every call is
 * forwarded unchanged; only the display list, the canvas size and the gravity are converted to
 * other types. Each constructor binds routing_ to a manager, either borrowed or owned through
 * ownedRouting_, and builds one snapshot source over that same manager. The snapshot source is
 * handed out only as a weak pointer. The destructor drops the adapter's strong reference before
 * any member is destroyed, so the sinks lose the routing while the manager still exists.
 */
#include "playout/OutputRoutingCanvasAdapter.h"

#include "devices/RoutingManagerSnapshotSource.h"
#include "output/OutputRoutingManager.h"
#include "playout/ChangeForwarder.h"
#include "playout/PlaylistManager.h"

#include <utility>

namespace tv::playout {

OutputRoutingCanvasAdapter::OutputRoutingCanvasAdapter(output::OutputRoutingManager& routing)
    : routing_(routing), snapshotSource_(std::make_shared<devices::RoutingManagerSnapshotSource>(routing))
{
}

// ownedRouting_ is declared before routing_, so it is initialised first and the dereference sees
// the pointer that was just moved in; the snapshot source then wraps that same manager.
OutputRoutingCanvasAdapter::OutputRoutingCanvasAdapter(std::unique_ptr<output::OutputRoutingManager> routing)
    : ownedRouting_(std::move(routing)),
      routing_(*ownedRouting_),
      snapshotSource_(std::make_shared<devices::RoutingManagerSnapshotSource>(routing_))
{
}

OutputRoutingCanvasAdapter::~OutputRoutingCanvasAdapter()
{
    // The sinks see no routing from here on.
    snapshotSource_.reset();
}

std::vector<model::CanvasDisplayConfig> OutputRoutingCanvasAdapter::canvasDisplays()
{
    const QList<model::CanvasDisplayConfig>& displays = routing_.canvasDisplays();
    // Copies the manager's QList into a std::vector by range, in the same order.
    return {displays.begin(), displays.end()};
}

std::optional<qint64> OutputRoutingCanvasAdapter::ndiBoundOutputIndex() { return routing_.ndiBoundOutputIndex(); }

qint64 OutputRoutingCanvasAdapter::canvasGridColumns() { return routing_.canvasGridColumns(); }

qint64 OutputRoutingCanvasAdapter::canvasGridRows() { return routing_.canvasGridRows(); }

void OutputRoutingCanvasAdapter::rebuildCanvasLayout(qint64 columns, qint64 rows)
{
    routing_.rebuildCanvasLayout(columns, rows);
}

model::CanvasResolutionPreset OutputRoutingCanvasAdapter::canvasResolutionPreset()
{
    return routing_.canvasResolutionPreset();
}

void OutputRoutingCanvasAdapter::setCanvasResolutionPreset(model::CanvasResolutionPreset preset)
{
    routing_.setCanvasResolutionPreset(preset);
}

void OutputRoutingCanvasAdapter::setCustomCanvasWidth(qint64 pixels) { routing_.setCustomCanvasWidth(pixels); }

void OutputRoutingCanvasAdapter::setCustomCanvasHeight(qint64 pixels) { routing_.setCustomCanvasHeight(pixels); }

void OutputRoutingCanvasAdapter::recomputeEffectiveCanvasSize() { routing_.recomputeEffectiveCanvasSize(); }

QSize OutputRoutingCanvasAdapter::effectiveCanvasSize()
{
    // The manager's qint64 width and height are narrowed to int for QSize.
    return {int(routing_.effectiveCanvasWidth()), int(routing_.effectiveCanvasHeight())};
}

bool OutputRoutingCanvasAdapter::isKeystoneEnabled() { return routing_.isKeystoneEnabled(); }

// The manager's gravity value is turned into its string form through model::toString.
QString OutputRoutingCanvasAdapter::videoWallGravity() { return model::toString(routing_.videoWallGravity()); }

double OutputRoutingCanvasAdapter::videoWallCustomScaleX() { return routing_.videoWallCustomScaleX(); }

double OutputRoutingCanvasAdapter::videoWallCustomScaleY() { return routing_.videoWallCustomScaleY(); }

// Hands the manager the hub's output host.
void OutputRoutingCanvasAdapter::attachHub(PlaylistManager& hub) { routing_.setHost(hub.outputHost()); }

std::weak_ptr<devices::RoutingSnapshotSource> OutputRoutingCanvasAdapter::routingSnapshotSource()
{
    // Returns a weak pointer. After the destructor resets the adapter's shared pointer, a sink's
    // lock() fails unless that sink is holding a lock at that very moment.
    return snapshotSource_;
}

Subscription OutputRoutingCanvasAdapter::observeChanges(std::function<void()> onChange)
{
    // Change notification is delegated to observeSignals on the manager; the callback is moved in.
    return observeSignals(routing_, std::move(onChange));
}

}  // namespace tv::playout
