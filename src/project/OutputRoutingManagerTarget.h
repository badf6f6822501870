#pragma once
// The routing manager as the project roads see it. Main thread only.

#include "project/OutputRoutingTarget.h"

namespace tv::audio {
class AudioEngine;
}
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::project {

class OutputRoutingManagerTarget final : public OutputRoutingTarget {
public:
    // Non-owning; both must outlive this. `audio` may be null (no tone
    // generator to follow the selected output).
    OutputRoutingManagerTarget(output::OutputRoutingManager& routing, audio::AudioEngine* audio);

    model::OutputRoutingConfig currentSettings() override;
    std::vector<model::CanvasDisplayConfig> canvasDisplays() override;
    void setCanvasDisplays(std::vector<model::CanvasDisplayConfig> displays) override;
    bool isRestoringProject() override;
    void setRestoringProject(bool restoring) override;
    void autoAssignPhysicalDisplays() override;
    void recomputeEffectiveCanvasSize() override;
    void resetRouting() override;
    void setSyphonBoundOutputIndex(std::optional<qint64> index) override;
    void setDeckLinkBoundOutputIndex(std::optional<qint64> index) override;
    void setNdiBoundOutputIndex(std::optional<qint64> index) override;
    void setSelectedScreenIndex(qint64 index) override;
    void applyToneGeneratorSettings() override;
    void setCanvasDistributionMode(model::CanvasDistributionMode mode) override;
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset) override;
    void setCustomCanvasWidth(qint64 pixels) override;
    void setCustomCanvasHeight(qint64 pixels) override;
    void setCanvasGridColumns(qint64 columns) override;
    void setCanvasGridRows(qint64 rows) override;
    void setEnableEdgeBlending(bool on) override;
    void setKeystoneEnabled(bool on) override;
    void setWarpMode(model::WarpMode mode) override;
    void setShowColorMatte(bool on) override;
    void setVideoWallGravity(model::VideoWallGravity gravity) override;
    void setVideoWallCustomScaleX(double scale) override;
    void setVideoWallCustomScaleY(double scale) override;
    void setEdgeBlendLeftWidth(qint64 pixels) override;
    void setEdgeBlendRightWidth(qint64 pixels) override;
    void setEdgeBlendTopWidth(qint64 pixels) override;
    void setEdgeBlendBottomWidth(qint64 pixels) override;
    void setEdgeBlendPower(double power) override;

private:
    output::OutputRoutingManager& routing_;
    audio::AudioEngine* audio_;
};

}  // namespace tv::project
