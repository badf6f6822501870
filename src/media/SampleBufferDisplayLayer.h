#pragma once
// Where a media player shows its pictures: a view's layer that takes video
// samples marked to display immediately and shows each one on arrival.
// Players hold layers weakly; a layer that goes away simply stops receiving.
//
// enqueue() is called on a player's display-link thread (and on the main
// thread for the first picture of a load, a seek or a new registration). It
// must not block: hand the sample to the view's own render path and return.

#include "media/VideoSample.h"

namespace tv::media {

class SampleBufferDisplayLayer {
public:
    virtual ~SampleBufferDisplayLayer() = default;

    virtual void enqueue(const VideoSample& sample) = 0;
};

}  // namespace tv::media
