/*
 * Reads a file's container through the demuxer and fills a MediaInfo from it: the duration from
 * the container header, then the rotation and shown size from the first real video stream. The
 * rotation is found first because the size depends on it: an odd number of quarter turns swaps
 * width and height. Still-image sizes and cover pictures are read separately, and each refuses
 * anything but a regular file before opening it.
 */
#include "media/MediaInfo.h"

#include "media/DPXDecoder.h"
#include "media/MediaDemuxer.h"
#include "audio/FFmpegHandles.h"

#include <QFileInfo>
#include <QImageReader>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

namespace tv::media {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr double kQuarterTurn = 90.0;  // degrees

// The first stream that shows moving pictures; a cover picture is no video.
AVStream* firstVideoStream(const AVFormatContext& context)
{
    // Attached-picture streams are skipped, so an audio file with only a cover yields no video
    // stream.
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        AVStream* stream = context.streams[index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }
    return nullptr;
}

double clockwiseRotation(const AVStream& stream)
{
    std::size_t size = 0;
    // A display matrix is nine 32-bit values; shorter or missing side data means no rotation.
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return 0.0;
    const double counterClockwise = av_display_rotation_get(matrix);
    // The library's angle runs counterclockwise, so it is negated; a NaN result, as from a
    // degenerate matrix, counts as no rotation.
    return std::isfinite(counterClockwise) ? -counterClockwise : 0.0;
}

std::optional<QSize> displayedSize(const AVStream& stream, double rotationDegrees)
{
    double width = stream.codecpar->width;
    const double height = stream.codecpar->height;
    // Anamorphic pictures are shown wider or narrower than they are stored.
    const AVRational aspect = stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio
                                                                 : stream.codecpar->sample_aspect_ratio;
    // The stream's own aspect ratio wins over the codec's. For example, 1440×1080 stored with a
    // 4:3 pixel aspect gives a width of 1440·4/3 = 1920.
    if (aspect.num > 0 && aspect.den > 0)
        width = width * aspect.num / aspect.den;
    const QSize shown(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    if (shown.width() <= 0 || shown.height() <= 0)
        return std::nullopt;
    // Rounding to the nearest quarter turn makes 90 or −90 degrees give ±1, which is odd and so
    // swaps the sides (1920×1080 becomes 1080×1920). An angle of 45 degrees rounds away from zero
    // to 1 turn.
    const long quarterTurns = std::lround(rotationDegrees / kQuarterTurn);
    return quarterTurns % 2 != 0 ? shown.transposed() : shown;
}

}  // namespace

MediaInfo probeMediaInfo(const QString& path)
{
    MediaInfo info;
    model::Result<audio::FormatContextHandle> opened = MediaDemuxer::openFile(path);
    if (!opened) {
        info.error = opened.error();
        return info;
    }
    const AVFormatContext& context = **opened;
    info.opened = true;
    // The duration is in AV_TIME_BASE units: 90,500,000 gives 90.5 seconds. When it is missing,
    // the file still counts as opened and only the error is set.
    if (context.duration != AV_NOPTS_VALUE && context.duration >= 0)
        info.seconds = static_cast<double>(context.duration) / AV_TIME_BASE;
    else
        info.error = u"the file states no duration"_s;
    if (const AVStream* video = firstVideoStream(context)) {
        info.rotationDegrees = clockwiseRotation(*video);
        info.videoSize = displayedSize(*video, info.rotationDegrees);
    }
    return info;
}

std::optional<QSize> probeStillImageSize(const QString& path)
{
    // The image reader would wait forever on a FIFO and read a device without end.
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    // A DPX header that cannot be read, or whose sides are zero or over the maximum, falls through
    // to the image reader.
    if (file.suffix().toLower() == u"dpx"_s) {
        const auto header = DPXDecoder::readHeader(path);
        if (header.ok() && header->width > 0 && header->height > 0 && header->width <= DPXDecoder::kMaximumSide &&
            header->height <= DPXDecoder::kMaximumSide)
            return QSize(static_cast<int>(header->width), static_cast<int>(header->height));
    }
    const QSize size = QImageReader(path).size();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

std::optional<QImage> attachedPicture(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    model::Result<audio::FormatContextHandle> opened = MediaDemuxer::openFile(path);
    if (!opened)
        return std::nullopt;
    const AVFormatContext& context = *opened->get();
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream* stream = context.streams[index];
        // A cover picture that does not decode is skipped in favour of the next attached one.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || stream->attached_pic.size <= 0)
            continue;
        QImage picture = QImage::fromData(stream->attached_pic.data, stream->attached_pic.size);
        if (!picture.isNull())
            return picture;
    }
    return std::nullopt;
}

}  // namespace tv::media
