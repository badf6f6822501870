#pragma once
// The compositor-mode frames of the master renderer: whether a stage
// composition is playing, and one render of it at a canvas size. Any
// thread; the renderer calls it from its render queue.

#include <cstdint>
#include <functional>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

class CompositionFrameSource {
public:
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer>)>;

    virtual ~CompositionFrameSource() = default;

    // A composition is playing.
    [[nodiscard]] virtual bool hasActiveTimeline() const = 0;
    // Renders the playing composition at its clock on a width x height
    // canvas and calls `completion` exactly once, on any thread, with the
    // frame or none. Returns false, calling nothing, when none is playing.
    virtual bool renderActiveTimeline(std::int64_t width, std::int64_t height, Completion completion) = 0;
};

}  // namespace tv::devices
