#pragma once
// What the overlay over the program shows: the cue-times line near the top
// and the subtitle line near the bottom, each when its flag is set, on a
// frame of width x height pixels.

#include <QString>

namespace tv::devices {

struct TextOverlayRequest {
    bool showCueTimes = false;
    QString cueTimesText;
    bool showSubtitles = false;
    QString subtitlesText;
    int width = 0;   // pixels
    int height = 0;  // pixels

    friend bool operator==(const TextOverlayRequest&, const TextOverlayRequest&) = default;
};

}  // namespace tv::devices
