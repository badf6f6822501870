#pragma once
// What the stage compositor's editing model drives of composition playback
// to preview the composition being edited: connect its sources, seek it,
// keep it in step while the playhead runs, pause it and read each layer's
// newest frame. CompositionPlaybackController is the one implementation;
// the program plays through the same controller, so seeking the edited
// composition while it is on air moves the program too. Main thread only,
// but latestFrames, which any thread may call.

#include <QUuid>

#include <map>
#include <memory>

namespace tv::media {
class PixelBuffer;
}
namespace tv::model {
struct CompositionTimeline;
}

namespace tv::compositor {

class CompositionPreview {
public:
    using FrameMap = std::map<QUuid, std::shared_ptr<media::PixelBuffer>>;

    virtual ~CompositionPreview() = default;

    // Connects the source of every layer; reports its own failures.
    virtual void prepare(const model::CompositionTimeline& timeline) = 0;
    // Prepares `timeline`, makes it current and positions it at `seconds`;
    // its layers in range run when `playing`.
    virtual void previewSeek(const model::CompositionTimeline& timeline, bool playing, double seconds) = 0;
    // Re-synchronises the layer players to `seconds`.
    virtual void syncToTime(const model::CompositionTimeline& timeline, double seconds) = 0;
    virtual void pauseAll() = 0;
    // The newest frame of each layer, by layer id.
    [[nodiscard]] virtual FrameMap latestFrames() const = 0;
};

}  // namespace tv::compositor
