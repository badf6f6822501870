#pragma once
// What a cue's media file says about itself for the cue list: its duration,
// a 480 x 270 thumbnail and, for a video, the probe time the thumbnail was
// taken at. Reads and decodes files: any thread but the main one.

#include "model/ImageSequenceDescriptor.h"
#include "model/MediaType.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>

namespace tv::project {

struct CueMetadata {
    std::optional<double> duration;  // seconds
    std::shared_ptr<const QImage> thumbnail;
    std::optional<double> thumbnailTime;  // seconds into a video
    // Why the duration could not be read (the media file error); none on success.
    std::optional<QString> durationError;
};

namespace cue_metadata {
inline constexpr double kStillImageDuration = 10.0;  // seconds
inline constexpr int kThumbnailWidth = 480;           // pixels
inline constexpr int kThumbnailHeight = 270;
// Video frames tried in turn until one is not mostly black; none past the duration.
inline constexpr std::array<double, 6> kProbeTimes{0.0, 0.5, 1.5, 3.0, 6.0, 10.0};  // seconds
}  // namespace cue_metadata

// The still's thumbnail: DPX through a mapped read and the DPX decoder (an
// undecodable DPX file falls back to the ordinary image reader) at the
// frame's own size, other files stretched to 480 x 270. Null when it cannot
// be read.
[[nodiscard]] std::shared_ptr<const QImage> stillThumbnail(const QString& path);

// Everything the cue list shows for a cue of `kind`. `sequence` is the
// cue's descriptor for an image sequence.
[[nodiscard]] CueMetadata probeCueMetadata(const QUrl& url, model::MediaType kind,
                                           const std::optional<model::ImageSequenceDescriptor>& sequence);

}  // namespace tv::project
