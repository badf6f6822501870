#include "media/VideoFrameAt.h"

#include "media/MediaDecoder.h"
#include "media/PixelBuffer.h"

#include <QTransform>

#include <cmath>

namespace tv::media {

std::optional<QImage> videoFrameAt(const QUrl& url, double seconds, double rotationDegrees, bool reportsToOperator)
{
    MediaDecoderOptions options;
    options.reportsToOperator = reportsToOperator;
    const std::shared_ptr<MediaDecoder> decoder = MediaDecoder::open(url, seconds, options);
    if (!decoder || !decoder->hasVideoOutput())
        return std::nullopt;
    const std::optional<VideoSample> sample = decoder->nextVideoFrame();
    if (!sample || !sample->buffer)
        return std::nullopt;
    QImage frame = sample->buffer->imageView().copy();
    if (std::fmod(rotationDegrees, 360.0) != 0.0)
        frame = frame.transformed(QTransform().rotate(rotationDegrees));
    return frame;
}

}  // namespace tv::media
