#pragma once
// The last known answer to "can this cue's media file be reached?": the
// result of a test, or one recorded without testing, and when it was stored.
// Plain value; any thread.

#include <QDateTime>

namespace tv::media {

struct MediaReachabilityEntry {
    bool isReachable = false;
    QDateTime timestamp;  // UTC; one time for all results of a test batch

    friend bool operator==(const MediaReachabilityEntry&, const MediaReachabilityEntry&) = default;
};

}  // namespace tv::media
