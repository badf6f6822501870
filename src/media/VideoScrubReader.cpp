#include "media/VideoScrubReader.h"

#include "media/MediaDecoder.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <QTransform>

#include <cmath>

namespace tv::media {

namespace {

// Times are compared as the decoder reads a start time: to the microsecond.
constexpr std::int32_t kMicroseconds = 1'000'000;

bool isSideways(double rotationDegrees)
{
    return std::fabs(std::fmod(rotationDegrees, 180.0)) == 90.0;
}

// a < b, exactly.
bool isBefore(SampleTime a, SampleTime b)
{
    return av_compare_ts(a.value, AVRational{1, a.timescale}, b.value, AVRational{1, b.timescale}) < 0;
}

}  // namespace

VideoScrubReader::VideoScrubReader(QUrl url, double rotationDegrees, QSize fitWithin, bool reportsToOperator)
    : url_(std::move(url)),
      rotationDegrees_(rotationDegrees),
      fitWithin_(fitWithin),
      reportsToOperator_(reportsToOperator)
{
}

VideoScrubReader::~VideoScrubReader() = default;

std::optional<QImage> VideoScrubReader::frameAt(double seconds)
{
    const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    const SampleTime target = sampleTimeFromSeconds(at, kMicroseconds);
    // Frames without a time cannot be placed: their file is opened anew.
    if (decoder_ && current_ && current_->at.isValid() && !isBefore(target, current_->at)) {
        if (!followingRead_) {
            following_ = read();
            followingRead_ = true;
        }
        // Still on screen (the last frame stays to the end).
        if (!following_)
            return current_->image;
        if (following_->at.isValid()) {
            if (isBefore(target, following_->at))
                return current_->image;
            if (decodesForwardTo(target) && advanceTo(target))
                return current_->image;
        }
    }
    return reopenAt(at);
}

bool VideoScrubReader::decodesForwardTo(SampleTime target) const
{
    if (const std::optional<SampleTime> keyframe = decoder_->videoKeyframeAtOrBefore(target))
        return !isBefore(following_->at, *keyframe);
    return target.seconds() - current_->at.seconds() <= kForwardReach;
}

bool VideoScrubReader::advanceTo(SampleTime target)
{
    decoder_->skipVideoTo(target);
    std::optional<Picture> found = read();
    if ((!found && decoder_->isFailed()) || (found && !found->at.isValid()))
        return false;
    if (found && !isBefore(target, found->at)) {
        current_ = std::move(found);
        followingRead_ = false;
        return true;
    }
    // Nothing more at or before the target: the frame after the current
    // one is on screen there, and what was read (if anything) follows it.
    current_ = std::move(following_);
    following_ = std::move(found);
    followingRead_ = true;
    return true;
}

std::optional<QImage> VideoScrubReader::reopenAt(double seconds)
{
    current_.reset();
    following_.reset();
    followingRead_ = false;
    decoder_.reset();
    MediaDecoderOptions options;
    options.reportsToOperator = reportsToOperator_;
    options.readsAudio = false;
    options.sliceThreadsOnly = true;
    options.freedWhereReleased = true;
    if (fitWithin_.isValid()) {
        // The converter fits the picture before it is turned.
        const QSize fit = isSideways(rotationDegrees_) ? fitWithin_.transposed() : fitWithin_;
        options.fitWidth = fit.width();
        options.fitHeight = fit.height();
    }
    ++opens_;
    decoder_ = MediaDecoder::open(url_, seconds, options);
    if (decoder_ && decoder_->hasVideoOutput())
        current_ = read();
    if (!current_) {
        decoder_.reset();
        return std::nullopt;
    }
    return current_->image;
}

std::optional<VideoScrubReader::Picture> VideoScrubReader::read()
{
    const std::optional<VideoSample> sample = decoder_->nextVideoFrame();
    if (!sample || !sample->buffer)
        return std::nullopt;
    QImage image = sample->buffer->imageView().copy();
    if (std::fmod(rotationDegrees_, 360.0) != 0.0)
        image = image.transformed(QTransform().rotate(rotationDegrees_));
    return Picture{std::move(image), sample->presentationTime};
}

}  // namespace tv::media
