/*
 * Turns a playback frame into a QImage still. An 8-bit BGRA frame is viewed as it is. Any other
 * format is rendered whole through the CPU evaluator into a new BGRA buffer of the same size.
 * refreshedStills merges the converted frames into a copy of the current map, then drops entries
 * whose key is not in layerIDs.
 */
#include "compositor/FrameStill.h"

#include "compositor/CpuImageEvaluator.h"
#include "compositor/ImageGraph.h"
#include "media/PixelBuffer.h"

namespace tv::compositor {

std::optional<QImage> frameStill(const std::shared_ptr<media::PixelBuffer>& frame, const CpuImageEvaluator& evaluator)
{
    if (!frame)
        return std::nullopt;
    if (frame->format() == media::PixelFormat::bgra8) {
        QImage view = frame->imageView();
        return view.isNull() ? std::nullopt : std::optional(std::move(view));
    }
    const std::shared_ptr<media::PixelBuffer> target =
        media::PixelBuffer::create(frame->width(), frame->height(), media::PixelFormat::bgra8);
    if (!target)
        return std::nullopt;
    // The render covers the whole frame from the origin, so the still has the frame's size.
    const ImageRect whole = ImageRect::make(0, 0, frame->width(), frame->height());
    if (!evaluator.render(ImageGraph::fromPixelBuffer(frame), whole, *target).ok())
        return std::nullopt;
    QImage view = target->imageView();
    return view.isNull() ? std::nullopt : std::optional(std::move(view));
}

QHash<QUuid, QImage> refreshedStills(const QHash<QUuid, QImage>& current,
                                     const std::map<QUuid, std::shared_ptr<media::PixelBuffer>>& frames,
                                     const QSet<QUuid>& layerIDs, const CpuImageEvaluator& evaluator)
{
    // Starting from a copy keeps the old still of a layer whose frame is missing or fails to
    // convert.
    QHash<QUuid, QImage> stills = current;
    for (const auto& [layerID, frame] : frames) {
        if (std::optional<QImage> still = frameStill(frame, evaluator))
            stills.insert(layerID, *std::move(still));
    }
    // Pruning runs after insertion, so a new frame for a layer outside layerIDs is dropped too.
    for (auto it = stills.begin(); it != stills.end();) {
        if (layerIDs.contains(it.key()))
            ++it;
        else
            it = stills.erase(it);
    }
    return stills;
}

}  // namespace tv::compositor
