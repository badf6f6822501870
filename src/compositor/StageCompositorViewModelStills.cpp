// The canvas stills: while the preview stands, the controller's newest frame
// of every layer, drawn by the canvas over the live master output.

#include "compositor/CompositionPreview.h"
#include "compositor/StageCompositorViewModel.h"
#include "media/PixelBuffer.h"
#include "platform/MainThread.h"

namespace tv::compositor {

void StageCompositorViewModel::refreshRenderedFrameImages()
{
    platform::requireMainThread("refreshRenderedFrameImages");
    if (isScrubPlaying_ || !options_.preview)
        return;
    QHash<QUuid, QImage> stills = renderedFrameImages_;
    for (const auto& [layerID, frame] : options_.preview->latestFrames()) {
        // An 8-bit frame is drawn where it lies; a frame of another format
        // keeps the layer's previous still until it can be converted.
        if (frame && frame->format() == media::PixelFormat::bgra8)
            stills.insert(layerID, frame->imageView());
    }
    QSet<QUuid> layerIDs;
    for (const auto& track : timeline_.tracks) {
        for (const auto& layer : track.layers)
            layerIDs.insert(layer.id);
    }
    stills.removeIf([&](const auto& entry) { return !layerIDs.contains(entry.key()); });
    if (stills.isEmpty() && renderedFrameImages_.isEmpty())
        return;
    renderedFrameImages_ = std::move(stills);
    Q_EMIT renderedFrameImagesChanged();
}

}  // namespace tv::compositor
