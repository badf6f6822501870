#pragma once
// Frame sharing over PipeWire: the sink that feeds this program's video source node.
// SyphonOutputSink: the frame-sharing sink. Sends the output bound to frame
// sharing (the routing's syphonBoundOutputIndex) to the frame-sharing
// server while the frame-sharing switch (syphonOutputEnabledMirror) is on.
//
// Threads: as SliceOutputSink.

#include "devices/SliceOutputSink.h"

namespace tv::devices {

class SyphonOutputSink final : public SliceOutputSink {
public:
    static constexpr char kName[] = "Frame Sharing Output Sink";
    static constexpr char kQueueLabel[] = "com.tessaro.syphon.sinkQueue";
    static constexpr char kTrackerName[] = "Frame Sharing";
    // OS thread names of the sink's queue and tick.
    static constexpr char kQueueThreadName[] = "shareSink";
    static constexpr char kTickThreadName[] = "shareTick";

    // An inactive sink; without a gate in `dependencies` it reads
    // syphonOutputEnabledMirror.
    [[nodiscard]] static std::shared_ptr<SyphonOutputSink> create(Dependencies dependencies);

private:
    struct Private {};

public:
    SyphonOutputSink(Private, Dependencies dependencies);
};

}  // namespace tv::devices
