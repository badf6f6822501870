#pragma once
// What a local media file says about itself from its container, without
// decoding: its duration, and the displayed size of its first video stream
// (cover pictures are not video). Still images are measured from their
// headers. Reads files: any thread but the main one; a file that is not a
// regular local file (a FIFO, a device, a folder) is refused before it is
// opened.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tv::media {

struct MediaInfo {
    std::optional<double> seconds;   // the container's duration (no precise timing)
    std::optional<QString> error;    // why the duration or the file cannot be read
    bool opened = false;             // the container could be read, with or without a duration
    double rotationDegrees = 0.0;    // clockwise, from the video stream's display matrix
    // The first video stream's picture as shown: its pixel aspect and its
    // rotation (to the nearest quarter turn) applied. None without a video
    // stream or with a zero size.
    std::optional<QSize> videoSize;
};
[[nodiscard]] MediaInfo probeMediaInfo(const QString& path);

// The picture a file carries as its cover (an audio file's attached
// picture); none without one or when it does not decode.
[[nodiscard]] std::optional<QImage> attachedPicture(const QString& path);

// A still image's size from its header: DPX through the DPX header reader,
// other formats through the image reader. None when it cannot be read.
[[nodiscard]] std::optional<QSize> probeStillImageSize(const QString& path);

}  // namespace tv::media
