#pragma once
// When the latest program frame and the latest audio buffer were handed to
// the network video sender, in seconds on the steady media clock; the sender
// compares them to measure the gap between sound and picture. Plain value;
// guarded by its owner's lock.

#include <optional>

namespace tv::audio {

struct AVSyncTracker {
    std::optional<double> lastVideoWallClock;  // none until the first frame
    std::optional<double> lastAudioWallClock;  // none until the first audio buffer
};

}  // namespace tv::audio
