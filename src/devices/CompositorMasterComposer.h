#pragma once
// The master compose step over the program mixer. Threads: as
// compositor::Compositor::compose (one caller thread, the render queue).

#include "devices/MasterComposer.h"

namespace tv::devices {

// Over a compositor::Compositor (the process's mixer by default).
class CompositorMasterComposer final : public MasterComposer {
public:
    // `compositor` non-owning, must outlive this; null: Compositor::shared().
    explicit CompositorMasterComposer(compositor::Compositor* compositor = nullptr);

    void compose(const compositor::Compositor::Inputs& inputs, std::shared_ptr<media::PixelBuffer> source,
                 bool sourceChanged, Completion completion) override;

private:
    compositor::Compositor* compositor_;
};

}  // namespace tv::devices
