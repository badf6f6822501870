// The canvas stills: while the preview stands, the controller's newest frame
// of every layer, drawn by the canvas over the live master output. 8-bit
// frames are shown where they lie; half-float frames are drawn to 8 bits on
// a worker and patched in when they arrive, unless a newer frame of the
// layer came first.

#include "compositor/CompositionPreview.h"
#include "compositor/CpuImageEvaluator.h"
#include "compositor/FrameStill.h"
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
    QSet<QUuid> layerIDs;
    for (const auto& track : timeline_.tracks) {
        for (const auto& layer : track.layers)
            layerIDs.insert(layer.id);
    }
    for (const auto& [layerIDEntry, frameEntry] : options_.preview->latestFrames()) {
        // Named copies: the background task captures them.
        const QUuid layerID = layerIDEntry;
        const auto& frame = frameEntry;
        if (!frame || !layerIDs.contains(layerID))
            continue;
        // A newer frame supersedes a conversion still under way.
        const QUuid stillKey = layerID;
        ++nextGeneration_;
        stillGenerations_.insert(stillKey, nextGeneration_);
        if (frame->format() == media::PixelFormat::bgra8) {
            if (QImage view = frame->imageView(); !view.isNull())
                stills.insert(layerID, std::move(view));
            continue;
        }
        const quint64 generation = nextGeneration_;
        runInBackground([frame, layerID, generation]() -> MainThreadResult {
            const CpuImageEvaluator evaluator;
            std::optional<QImage> still = frameStill(frame, evaluator);
            // A frame that cannot be converted keeps the layer's old still.
            if (!still)
                return {};
            return [still = *std::move(still), layerID, generation](StageCompositorViewModel& editor) {
                if (editor.stillGenerations_.value(layerID) != generation || editor.isScrubPlaying_
                    || !editor.findLayer(layerID))
                    return;
                editor.stillGenerations_.remove(layerID);
                editor.renderedFrameImages_.insert(layerID, still);
                Q_EMIT editor.renderedFrameImagesChanged();
            };
        });
    }
    stills.removeIf([&](const auto& entry) { return !layerIDs.contains(entry.key()); });
    if (stills.isEmpty() && renderedFrameImages_.isEmpty())
        return;
    renderedFrameImages_ = std::move(stills);
    Q_EMIT renderedFrameImagesChanged();
}

}  // namespace tv::compositor
