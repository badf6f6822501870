#include "project/OutputRoutingManagerTarget.h"

#include "audio/AudioEngine.h"
#include "output/OutputRoutingManager.h"

namespace tv::project {

OutputRoutingManagerTarget::OutputRoutingManagerTarget(output::OutputRoutingManager& routing, audio::AudioEngine* audio)
    : routing_(routing), audio_(audio)
{
}

model::OutputRoutingConfig OutputRoutingManagerTarget::currentSettings()
{
    model::OutputRoutingConfig c;
    c.syphonBoundOutputIndex = routing_.syphonBoundOutputIndex();
    c.deckLinkBoundOutputIndex = routing_.deckLinkBoundOutputIndex();
    c.ndiBoundOutputIndex = routing_.ndiBoundOutputIndex();
    c.selectedScreenIndex = routing_.selectedScreenIndex();
    c.canvasDistributionMode = toString(routing_.canvasDistributionMode());
    c.canvasResolutionPreset = toString(routing_.canvasResolutionPreset());
    c.customCanvasWidth = routing_.customCanvasWidth();
    c.customCanvasHeight = routing_.customCanvasHeight();
    c.canvasGridColumns = routing_.canvasGridColumns();
    c.canvasGridRows = routing_.canvasGridRows();
    c.enableEdgeBlending = routing_.enableEdgeBlending();
    c.isKeystoneEnabled = routing_.isKeystoneEnabled();
    c.warpMode = toString(routing_.warpMode());
    c.showColorMatte = routing_.showColorMatte();
    c.videoWallGravity = toString(routing_.videoWallGravity());
    c.videoWallCustomScaleX = routing_.videoWallCustomScaleX();
    c.videoWallCustomScaleY = routing_.videoWallCustomScaleY();
    c.edgeBlendLeftWidth = routing_.edgeBlendLeftWidth();
    c.edgeBlendRightWidth = routing_.edgeBlendRightWidth();
    c.edgeBlendTopWidth = routing_.edgeBlendTopWidth();
    c.edgeBlendBottomWidth = routing_.edgeBlendBottomWidth();
    c.edgeBlendPower = routing_.edgeBlendPower();
    return c;
}

std::vector<model::CanvasDisplayConfig> OutputRoutingManagerTarget::canvasDisplays()
{
    const auto& displays = routing_.canvasDisplays();
    return {displays.begin(), displays.end()};
}

void OutputRoutingManagerTarget::setCanvasDisplays(std::vector<model::CanvasDisplayConfig> displays)
{
    routing_.setCanvasDisplays(QList<model::CanvasDisplayConfig>(displays.begin(), displays.end()));
}

bool OutputRoutingManagerTarget::isRestoringProject() { return routing_.isRestoringProject(); }
void OutputRoutingManagerTarget::setRestoringProject(bool restoring) { routing_.setRestoringProject(restoring); }
void OutputRoutingManagerTarget::autoAssignPhysicalDisplays() { routing_.autoAssignPhysicalDisplays(); }
void OutputRoutingManagerTarget::recomputeEffectiveCanvasSize() { routing_.recomputeEffectiveCanvasSize(); }
void OutputRoutingManagerTarget::resetRouting() { routing_.resetRouting(); }
void OutputRoutingManagerTarget::setSyphonBoundOutputIndex(std::optional<qint64> i) { routing_.setSyphonBoundOutputIndex(i); }
void OutputRoutingManagerTarget::setDeckLinkBoundOutputIndex(std::optional<qint64> i) { routing_.setDeckLinkBoundOutputIndex(i); }
void OutputRoutingManagerTarget::setNdiBoundOutputIndex(std::optional<qint64> i) { routing_.setNdiBoundOutputIndex(i); }
void OutputRoutingManagerTarget::setSelectedScreenIndex(qint64 index) { routing_.setSelectedScreenIndex(index); }

void OutputRoutingManagerTarget::applyToneGeneratorSettings()
{
    if (audio_)
        audio_->applyToneGeneratorSettings();
}

void OutputRoutingManagerTarget::setCanvasDistributionMode(model::CanvasDistributionMode m) { routing_.setCanvasDistributionMode(m); }
void OutputRoutingManagerTarget::setCanvasResolutionPreset(model::CanvasResolutionPreset p) { routing_.setCanvasResolutionPreset(p); }
void OutputRoutingManagerTarget::setCustomCanvasWidth(qint64 v) { routing_.setCustomCanvasWidth(v); }
void OutputRoutingManagerTarget::setCustomCanvasHeight(qint64 v) { routing_.setCustomCanvasHeight(v); }
void OutputRoutingManagerTarget::setCanvasGridColumns(qint64 v) { routing_.setCanvasGridColumns(v); }
void OutputRoutingManagerTarget::setCanvasGridRows(qint64 v) { routing_.setCanvasGridRows(v); }
void OutputRoutingManagerTarget::setEnableEdgeBlending(bool on) { routing_.setEnableEdgeBlending(on); }
void OutputRoutingManagerTarget::setKeystoneEnabled(bool on) { routing_.setKeystoneEnabled(on); }
void OutputRoutingManagerTarget::setWarpMode(model::WarpMode m) { routing_.setWarpMode(m); }
void OutputRoutingManagerTarget::setShowColorMatte(bool on) { routing_.setShowColorMatte(on); }
void OutputRoutingManagerTarget::setVideoWallGravity(model::VideoWallGravity g) { routing_.setVideoWallGravity(g); }
void OutputRoutingManagerTarget::setVideoWallCustomScaleX(double v) { routing_.setVideoWallCustomScaleX(v); }
void OutputRoutingManagerTarget::setVideoWallCustomScaleY(double v) { routing_.setVideoWallCustomScaleY(v); }
void OutputRoutingManagerTarget::setEdgeBlendLeftWidth(qint64 v) { routing_.setEdgeBlendLeftWidth(v); }
void OutputRoutingManagerTarget::setEdgeBlendRightWidth(qint64 v) { routing_.setEdgeBlendRightWidth(v); }
void OutputRoutingManagerTarget::setEdgeBlendTopWidth(qint64 v) { routing_.setEdgeBlendTopWidth(v); }
void OutputRoutingManagerTarget::setEdgeBlendBottomWidth(qint64 v) { routing_.setEdgeBlendBottomWidth(v); }
void OutputRoutingManagerTarget::setEdgeBlendPower(double v) { routing_.setEdgeBlendPower(v); }

}  // namespace tv::project
