#include "project/CueMetadataProbe.h"

#include "media/DPXDecoder.h"
#include "media/ImageAnalysisUtils.h"
#include "media/MediaDecoder.h"
#include "media/MediaFFmpegHandles.h"
#include "media/PixelBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/dict.h>
}

#include <cmath>

namespace tv::project {

namespace {

using namespace Qt::Literals::StringLiterals;

struct AVDictionaryDeleter {
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};

QImage stretched(const QImage& source)
{
    return source.scaled(cue_metadata::kThumbnailWidth, cue_metadata::kThumbnailHeight, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

std::shared_ptr<const QImage> dpxThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    uchar* mapped = file.map(0, file.size());
    if (mapped == nullptr)
        return nullptr;
    const auto decoded = media::DPXDecoder::decode(
        QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()), media::DPXDecoder::TargetPixelFormat::bgra8);
    if (!decoded.ok())
        return nullptr;
    // A deep copy: the view keeps the decoder's buffer, the file stays mapped only here.
    return std::make_shared<const QImage>((*decoded)->imageView().copy());
}

std::optional<QImage> videoFrameAt(const QUrl& url, double seconds, double rotationDegrees)
{
    const std::shared_ptr<media::MediaDecoder> decoder = media::MediaDecoder::open(url, seconds);
    if (!decoder || !decoder->hasVideoOutput())
        return std::nullopt;
    const std::optional<media::VideoSample> sample = decoder->nextVideoFrame();
    if (!sample || !sample->buffer)
        return std::nullopt;
    QImage frame = sample->buffer->imageView().copy();
    if (std::fmod(rotationDegrees, 360.0) != 0.0)
        frame = frame.transformed(QTransform().rotate(rotationDegrees));
    return frame;
}

// Takes the first probe frame that is not mostly black; the last dark one
// when all are dark.
void probeVideoThumbnail(const QUrl& url, const DurationProbe& probe, CueMetadata& result)
{
    std::optional<QImage> fallback;
    double fallbackTime = 0.0;
    for (const double time : cue_metadata::kProbeTimes) {
        // Without a duration only the first frame is tried.
        if (time > 0.0 && (!probe.seconds || time > *probe.seconds))
            break;
        const std::optional<QImage> frame = videoFrameAt(url, time, probe.rotationDegrees);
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

DurationProbe probeDuration(const QString& path)
{
    DurationProbe probe;
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, AVDictionaryDeleter> options(rawOptions);
    AVFormatContext* rawContext = nullptr;
    rawOptions = options.release();
    const int opened = avformat_open_input(&rawContext, QFile::encodeName(path).constData(), nullptr, &rawOptions);
    options.reset(rawOptions);
    if (opened < 0) {
        probe.error = media::ffmpegErrorText(opened);
        return probe;
    }
    std::unique_ptr<AVFormatContext, media::AVFormatContextDeleter> context(rawContext);
    if (const int found = avformat_find_stream_info(context.get(), nullptr); found < 0) {
        probe.error = media::ffmpegErrorText(found);
        return probe;
    }
    probe.opened = true;
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        probe.seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
    else
        probe.error = u"the file states no duration"_s;
    const int video = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        std::size_t size = 0;
        const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(context->streams[video], AV_PKT_DATA_DISPLAYMATRIX, &size));
        if (matrix != nullptr && size >= 9 * sizeof(int32_t)) {
            const double counterClockwise = av_display_rotation_get(matrix);
            if (std::isfinite(counterClockwise))
                probe.rotationDegrees = -counterClockwise;
        }
    }
    return probe;
}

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
    const DurationProbe probe = probeDuration(url.toLocalFile());
    result.duration = probe.seconds;
    result.durationError = probe.error;
    // A file that is no media at all gets no frame attempt: the decoder
    // would only report the same failure a second time.
    if (kind == model::MediaType::video && probe.opened)
        probeVideoThumbnail(url, probe, result);
    return result;
}

}  // namespace tv::project
