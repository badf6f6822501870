#pragma once
// The output canvas as playout sees it: the outputs in output index order,
// the output bound to NDI, the grid, the canvas layout operations the hub
// runs at start-up, the routing snapshot the output sinks read, and a
// change report. Main thread only, except that the snapshot source is read
// from the sinks' queues.
//
// Members after canvasDisplays have inert defaults (no binding, a 1 x 1
// grid, layout calls that do nothing, keystone off, a fitted wall at scale
// 1, no snapshot, no change ever reported) for routings that only list
// outputs.

#include "model/CanvasDisplayConfig.h"
#include "model/CanvasResolutionPreset.h"
#include "playout/Subscription.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::devices {
class RoutingSnapshotSource;
}

namespace tv::playout {

class PlaylistManager;

class CanvasRouting {
public:
    virtual ~CanvasRouting() = default;

    [[nodiscard]] virtual std::vector<model::CanvasDisplayConfig> canvasDisplays() = 0;

    // The output fed to NDI; none when no output is bound.
    [[nodiscard]] virtual std::optional<qint64> ndiBoundOutputIndex() { return std::nullopt; }
    [[nodiscard]] virtual qint64 canvasGridColumns() { return 1; }
    [[nodiscard]] virtual qint64 canvasGridRows() { return 1; }
    // Lays the outputs out on a `columns` x `rows` grid.
    virtual void rebuildCanvasLayout(qint64 columns, qint64 rows)
    {
        (void)columns;
        (void)rows;
    }
    // The resolution setting; each setter stores and persists it and lays
    // the canvas out again.
    [[nodiscard]] virtual model::CanvasResolutionPreset canvasResolutionPreset()
    {
        return model::CanvasResolutionPreset::r1920x1080;
    }
    virtual void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) { (void)preset; }
    virtual void setCustomCanvasWidth(qint64 pixels) { (void)pixels; }
    virtual void setCustomCanvasHeight(qint64 pixels) { (void)pixels; }
    // Derives the canvas size from the resolution setting and the outputs.
    virtual void recomputeEffectiveCanvasSize() {}
    // Pixels; empty before the first layout.
    [[nodiscard]] virtual QSize effectiveCanvasSize() { return {}; }
    // What the master renderer copies besides the first output's keystone
    // corners (read from canvasDisplays): the keystone switch and the video
    // wall's gravity ("fit", "fill", "stretch" or "custom") and custom scale.
    [[nodiscard]] virtual bool isKeystoneEnabled() { return false; }
    [[nodiscard]] virtual QString videoWallGravity() { return QStringLiteral("fit"); }
    [[nodiscard]] virtual double videoWallCustomScaleX() { return 1.0; }
    [[nodiscard]] virtual double videoWallCustomScaleY() { return 1.0; }
    // The routing's weak back reference to the hub: the routing keeps the
    // hub's output host (PlaylistManager::outputHost) weakly.
    virtual void attachHub(PlaylistManager& hub) { (void)hub; }
    // What the output sinks read on their own queues; they hold it weakly.
    [[nodiscard]] virtual std::weak_ptr<devices::RoutingSnapshotSource> routingSnapshotSource() { return {}; }
    // Calls `onChange` synchronously after each change of the routing's
    // published state, until the subscription goes.
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange)
    {
        (void)onChange;
        return {};
    }
};

}  // namespace tv::playout
