#include "devices/CompositorMasterComposer.h"

#include "media/PixelBuffer.h"

#include <utility>

namespace tv::devices {

CompositorMasterComposer::CompositorMasterComposer(compositor::Compositor* compositor)
    : compositor_(compositor != nullptr ? compositor : &compositor::Compositor::shared())
{
}

void CompositorMasterComposer::compose(const compositor::Compositor::Inputs& inputs,
                                       std::shared_ptr<media::PixelBuffer> source, bool sourceChanged,
                                       Completion completion)
{
    compositor_->compose(inputs, [source = std::move(source), sourceChanged,
                                  completion = std::move(completion)](std::shared_ptr<media::PixelBuffer> frame) {
        if (frame)
            completion(std::move(frame), true);
        else
            completion(source, sourceChanged);
    });
}

}  // namespace tv::devices
