#pragma once
// Pictures of one video file at times asked one after another, as a pointer
// scrubbing over a thumbnail asks for them: the decoder stays open between
// pictures; a time ahead of the last picture in the same group of pictures
// is reached by decoding forward, any other by opening the file again at
// that time. Each picture
// is the one a decoder newly opened at the time gives. One thread at a time; it
// decodes, so never the main thread.

#include "media/SampleTime.h"

#include <QImage>
#include <QSize>
#include <QUrl>

#include <memory>
#include <optional>

namespace tv::media {

class MediaDecoder;

class VideoScrubReader {
public:
    // Decoding forward goes on while no keyframe lies between the frames
    // decoded and the new time (opening again at the time would decode from
    // the same keyframe). In a file whose index names no keyframes it goes
    // this far past the last picture, seconds: about a group of pictures.
    static constexpr double kForwardReach = 1.0;

    // The arguments as videoFrameAt takes them.
    VideoScrubReader(QUrl url, double rotationDegrees, QSize fitWithin, bool reportsToOperator = false);
    ~VideoScrubReader();
    VideoScrubReader(const VideoScrubReader&) = delete;
    VideoScrubReader& operator=(const VideoScrubReader&) = delete;

    // The picture on screen at `seconds` (below 0 or no number: 0); none
    // when the file gives none.
    [[nodiscard]] std::optional<QImage> frameAt(double seconds);
    // Times the file was opened so far.
    [[nodiscard]] int opens() const { return opens_; }

private:
    struct Picture {
        QImage image;
        SampleTime at;  // on screen from
    };
    [[nodiscard]] std::optional<QImage> reopenAt(double seconds);
    // Whether `target` (past the frame after the current one) is reached
    // sooner by decoding on than by opening the file again.
    [[nodiscard]] bool decodesForwardTo(SampleTime target) const;
    // Decodes on to `target`; false when the decoder failed.
    [[nodiscard]] bool advanceTo(SampleTime target);
    [[nodiscard]] std::optional<Picture> read();

    const QUrl url_;
    const double rotationDegrees_;
    const QSize fitWithin_;
    const bool reportsToOperator_;
    std::shared_ptr<MediaDecoder> decoder_;
    int opens_ = 0;
    // The picture last given and the one after it, which says where the
    // current one ends (read when next asked; none after the last frame).
    std::optional<Picture> current_;
    std::optional<Picture> following_;
    bool followingRead_ = false;
};

}  // namespace tv::media
