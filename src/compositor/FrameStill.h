#pragma once
// The canvas's still of a layer while the preview stands: the frame the
// composition playback controller last holds for it, as a QImage. An 8-bit
// frame is shown in place (the image keeps the frame alive; published
// frames never change); a half-float frame is drawn into a new 8-bit frame
// first, which costs a pass over its pixels, so callers convert those off
// the main thread. Any thread.

#include <QHash>
#include <QImage>
#include <QSet>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor {

class CpuImageEvaluator;

// None when the frame is missing or cannot be converted.
[[nodiscard]] std::optional<QImage> frameStill(const std::shared_ptr<media::PixelBuffer>& frame,
                                               const CpuImageEvaluator& evaluator);

// The stills after a refresh: each layer with a frame takes its new still,
// a layer without one (or whose frame cannot be converted) keeps its old
// still, and layers that no longer exist lose theirs.
[[nodiscard]] QHash<QUuid, QImage> refreshedStills(const QHash<QUuid, QImage>& current,
                                                   const std::map<QUuid, std::shared_ptr<media::PixelBuffer>>& frames,
                                                   const QSet<QUuid>& layerIDs, const CpuImageEvaluator& evaluator);

}  // namespace tv::compositor
