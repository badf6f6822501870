#pragma once
// One picture of a video file at a time, turned by the stream's rotation:
// the cue probe's thumbnails and the compositor's clip frames. Decodes:
// any thread but the main one.

#include <QImage>
#include <QSize>
#include <QUrl>

#include <optional>

namespace tv::media {

// The first frame the decoder gives from `seconds` on; none for a file
// without a picture. `rotationDegrees` clockwise (media::MediaInfo). A
// preview's failure (`reportsToOperator` false) goes to the developer log
// alone. `fitWithin` valid: the turned picture is made to fit inside it,
// its aspect kept (scaled down while converted, never enlarged).
[[nodiscard]] std::optional<QImage> videoFrameAt(const QUrl& url, double seconds, double rotationDegrees,
                                                 bool reportsToOperator = true, QSize fitWithin = {});

}  // namespace tv::media
