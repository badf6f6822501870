#pragma once
// The output routing as the project roads read and restore it: the canvas
// outputs and the routing settings. Setters run the change handling of the
// routing manager. OutputRoutingManagerTarget adapts the routing manager;
// tests record the calls. Main thread only.

#include "model/CanvasDisplayConfig.h"
#include "model/CanvasDistributionMode.h"
#include "model/CanvasResolutionPreset.h"
#include "model/OutputRoutingConfig.h"
#include "model/VideoWallGravity.h"
#include "model/WarpMode.h"

#include <optional>
#include <vector>

namespace tv::project {

class OutputRoutingTarget {
public:
    virtual ~OutputRoutingTarget() = default;

    // Every field of the routing settings block, the bindings absent while
    // unbound.
    [[nodiscard]] virtual model::OutputRoutingConfig currentSettings() = 0;
    [[nodiscard]] virtual std::vector<model::CanvasDisplayConfig> canvasDisplays() = 0;
    virtual void setCanvasDisplays(std::vector<model::CanvasDisplayConfig> displays) = 0;
    [[nodiscard]] virtual bool isRestoringProject() = 0;
    virtual void setRestoringProject(bool restoring) = 0;
    virtual void autoAssignPhysicalDisplays() = 0;
    virtual void recomputeEffectiveCanvasSize() = 0;
    // Empty canvas, no bindings, screen 0.
    virtual void resetRouting() = 0;

    virtual void setSyphonBoundOutputIndex(std::optional<qint64> index) = 0;
    virtual void setDeckLinkBoundOutputIndex(std::optional<qint64> index) = 0;
    virtual void setNdiBoundOutputIndex(std::optional<qint64> index) = 0;
    // The tone generator follows the selected output.
    virtual void setSelectedScreenIndex(qint64 index) = 0;
    virtual void applyToneGeneratorSettings() = 0;
    virtual void setCanvasDistributionMode(model::CanvasDistributionMode mode) = 0;
    virtual void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) = 0;
    virtual void setCustomCanvasWidth(qint64 pixels) = 0;
    virtual void setCustomCanvasHeight(qint64 pixels) = 0;
    virtual void setCanvasGridColumns(qint64 columns) = 0;
    virtual void setCanvasGridRows(qint64 rows) = 0;
    virtual void setEnableEdgeBlending(bool on) = 0;
    virtual void setKeystoneEnabled(bool on) = 0;
    virtual void setWarpMode(model::WarpMode mode) = 0;
    virtual void setShowColorMatte(bool on) = 0;
    virtual void setVideoWallGravity(model::VideoWallGravity gravity) = 0;
    virtual void setVideoWallCustomScaleX(double scale) = 0;
    virtual void setVideoWallCustomScaleY(double scale) = 0;
    virtual void setEdgeBlendLeftWidth(qint64 pixels) = 0;
    virtual void setEdgeBlendRightWidth(qint64 pixels) = 0;
    virtual void setEdgeBlendTopWidth(qint64 pixels) = 0;
    virtual void setEdgeBlendBottomWidth(qint64 pixels) = 0;
    virtual void setEdgeBlendPower(double power) = 0;
};

}  // namespace tv::project
