#pragma once
// VideoSample: one decoded video frame on its way to a display: the pixels
// with the timing of the sample they came from. The media engine decides from
// its own clock when a frame is due and enqueues it then; a sample marked
// displayImmediately is shown as soon as it is enqueued instead of being
// scheduled by its timestamps. Every producer of video samples marks each
// sample it hands on. Plain value; any thread.

#include "media/PixelBuffer.h"
#include "media/SampleTime.h"

#include <memory>

namespace tv::media {

struct VideoSample {
    std::shared_ptr<PixelBuffer> buffer;
    SampleTime presentationTime;
    SampleTime decodeTime;
    SampleTime duration;
    bool displayImmediately = false;

    // Marks the sample to be shown as soon as it is enqueued. Marking twice
    // leaves it marked; nothing else changes.
    void setDisplayImmediately() { displayImmediately = true; }
};

}  // namespace tv::media
