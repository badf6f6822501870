#pragma once
// The compose step of the master render pass: one mix request becomes one
// master frame. The completion gets the frame with changed = true, or, when
// no frame could be made, the pass's raw source (maybe none) with the
// caller's sourceChanged. Completions may run on any thread, exactly once.

#include "compositor/Compositor.h"

#include <functional>
#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::devices {

class MasterComposer {
public:
    using Completion = std::function<void(std::shared_ptr<media::PixelBuffer> frame, bool changed)>;

    virtual ~MasterComposer() = default;

    virtual void compose(const compositor::Compositor::Inputs& inputs, std::shared_ptr<media::PixelBuffer> source,
                         bool sourceChanged, Completion completion) = 0;
};

}  // namespace tv::devices
