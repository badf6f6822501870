/*
 * Makes a fresh VideoScrubReader on each call for a single frame, so no decoder is kept between
 * calls.
 */
#include "media/VideoFrameAt.h"

#include "media/VideoScrubReader.h"

namespace tv::media {

std::optional<QImage> videoFrameAt(const QUrl& url, double seconds, double rotationDegrees, bool reportsToOperator,
                                   QSize fitWithin)
{
    return VideoScrubReader(url, rotationDegrees, fitWithin, reportsToOperator).frameAt(seconds);
}

}  // namespace tv::media
