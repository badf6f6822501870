#pragma once
// NDIRoutedOutput: cuts the picture NDI sends from the master canvas: the
// slice of the output bound to NDI (the routing's ndiBoundOutputIndex) at
// that output's own resolution, split into key or fill when the output
// asks, with the last good slice re-sent when a cut fails (reported at the
// 30th failure in a row). No output bound, an index outside the outputs or
// no routing: no slice, and no NDI video.
//
// It has no clock of its own: the master renderer asks for one slice per
// finished master frame with render(frame, completion) and sends what the
// completion delivers.
//
// Threads: as SliceOutputSink.

#include "devices/SliceOutputSink.h"

namespace tv::devices {

class NDIRoutedOutput final : public SliceOutputSink {
public:
    static constexpr char kName[] = "NDI Routed Output";
    static constexpr char kQueueLabel[] = "com.tessaro.ndi.routedQueue";
    static constexpr char kTrackerName[] = "NDI";
    static constexpr char kQueueThreadName[] = "ndiSlice";  // the queue's OS thread name

    // Without a gate in `dependencies` it is always open (the renderer asks
    // only while a sender exists).
    [[nodiscard]] static std::shared_ptr<NDIRoutedOutput> create(Dependencies dependencies);

private:
    struct Private {};

public:
    NDIRoutedOutput(Private, Dependencies dependencies);
};

}  // namespace tv::devices
