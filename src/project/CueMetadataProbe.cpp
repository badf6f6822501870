#include "project/CueMetadataProbe.h"

#include "media/DPXDecoder.h"
#include "media/ImageAnalysisUtils.h"
#include "media/MediaDecoder.h"
#include "media/MediaInfo.h"
#include "media/PixelBuffer.h"
#include "media/VideoFrameAt.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <cmath>

namespace tv::project {

namespace {

using namespace Qt::Literals::StringLiterals;

QImage stretched(const QImage& source)
{
    return source.scaled(cue_metadata::kThumbnailWidth, cue_metadata::kThumbnailHeight, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

std::shared_ptr<const QImage> dpxThumbnail(const QString& path)
{
    const auto decoded = media::DPXDecoder::decode(path, media::DPXDecoder::TargetPixelFormat::bgra8);
    if (!decoded.ok())
        return nullptr;
    // A deep copy: the view shares the decoder's buffer.
    return std::make_shared<const QImage>((*decoded)->imageView().copy());
}

// Takes the first probe frame that is not mostly black; the last dark one
// when all are dark.
void probeVideoThumbnail(const QUrl& url, const media::MediaInfo& probe, CueMetadata& result)
{
    std::optional<QImage> fallback;
    double fallbackTime = 0.0;
    for (const double time : cue_metadata::kProbeTimes) {
        // Without a duration only the first frame is tried.
        if (time > 0.0 && (!probe.seconds || time > *probe.seconds))
            break;
        const std::optional<QImage> frame = media::videoFrameAt(url, time, probe.rotationDegrees);
        if (!frame)
            continue;
        if (!media::ImageAnalysisUtils::isMostlyBlack(*frame)) {
            result.thumbnail = std::make_shared<const QImage>(stretched(*frame));
            result.thumbnailTime = time;
            return;
        }
        fallback = frame;
        fallbackTime = time;
    }
    if (fallback) {
        result.thumbnail = std::make_shared<const QImage>(stretched(*fallback));
        result.thumbnailTime = fallbackTime;
    }
}

}  // namespace

std::shared_ptr<const QImage> stillThumbnail(const QString& path)
{
    if (QFileInfo(path).suffix().toLower() == u"dpx"_s) {
        if (auto dpx = dpxThumbnail(path))
            return dpx;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return std::make_shared<const QImage>(stretched(image));
}

CueMetadata probeCueMetadata(const QUrl& url, model::MediaType kind,
                             const std::optional<model::ImageSequenceDescriptor>& sequence)
{
    CueMetadata result;
    switch (kind) {
    case model::MediaType::image:
        result.duration = cue_metadata::kStillImageDuration;
        result.thumbnail = stillThumbnail(url.toLocalFile());
        return result;
    case model::MediaType::imageSequence:
        if (!sequence)
            return result;
        result.duration = sequence->frameRate > 0.0 && sequence->frameCount >= 1
                              ? static_cast<double>(sequence->frameCount) / sequence->frameRate
                              : 0.0;
        // An empty frame list has no middle frame: no thumbnail.
        if (!sequence->frameURLs.empty())
            result.thumbnail = stillThumbnail(sequence->frameURLs[sequence->frameURLs.size() / 2].toLocalFile());
        return result;
    default:
        break;
    }
    // Local files only: anything else is refused like an unreadable file.
    if (!url.isLocalFile()) {
        result.durationError = u"not a local file"_s;
        return result;
    }
    const media::MediaInfo probe = media::probeMediaInfo(url.toLocalFile());
    result.duration = probe.seconds;
    result.durationError = probe.error;
    // A file that is no media at all gets no frame attempt: the decoder
    // would only report the same failure a second time.
    if (kind == model::MediaType::video && probe.opened)
        probeVideoThumbnail(url, probe, result);
    return result;
}

}  // namespace tv::project
