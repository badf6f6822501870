#include "media/StillImageDecoder.h"

#include "media/DPXDecoder.h"
#include "audio/FFmpegHandles.h"
#include "media/HeifHandles.h"
#include "media/HeifImageReader.h"
#include "audio/FFmpegHandles.h"
#include "media/OrderedDither.h"
#include "media/StillImagePixelConverter.h"
#include "media/StillPicture.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
}

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace tv::media {

namespace {

using model::fail;
using model::Result;
using model::SequenceAlphaMode;
using model::SequencePixelFormat;

struct ExtensionCodec {
    const char* extension;
    AVCodecID codec;
};

constexpr std::array<ExtensionCodec, 10> kFFmpegCodecs = {{
    {"png", AV_CODEC_ID_PNG},
    {"jpg", AV_CODEC_ID_MJPEG},
    {"jpeg", AV_CODEC_ID_MJPEG},
    {"tif", AV_CODEC_ID_TIFF},
    {"tiff", AV_CODEC_ID_TIFF},
    {"exr", AV_CODEC_ID_EXR},
    {"webp", AV_CODEC_ID_WEBP},
    {"tga", AV_CODEC_ID_TARGA},
    {"bmp", AV_CODEC_ID_BMP},
    {"dpx", AV_CODEC_ID_DPX},
}};

bool isHeifExtension(QStringView extension)
{
    return extension.compare(u"heic", Qt::CaseInsensitive) == 0
           || extension.compare(u"heif", Qt::CaseInsensitive) == 0;
}

AVCodecID codecForExtension(QStringView extension)
{
    for (const ExtensionCodec& entry : kFFmpegCodecs) {
        if (extension.compare(QLatin1StringView(entry.extension), Qt::CaseInsensitive) == 0)
            return entry.codec;
    }
    return AV_CODEC_ID_NONE;
}

DPXDecoder::TargetPixelFormat dpxTarget(SequencePixelFormat format)
{
    switch (format) {
    case SequencePixelFormat::bgra8:
        return DPXDecoder::TargetPixelFormat::bgra8;
    case SequencePixelFormat::rgba16Float:
        return DPXDecoder::TargetPixelFormat::rgba16Float;
    case SequencePixelFormat::autoFormat:
        break;
    }
    return DPXDecoder::TargetPixelFormat::autoFormat;
}

// BT.709 decoding curve (code value -> linear light) as a lookup table.
QList<std::uint16_t> rec709TransferTable()
{
    constexpr int kEntries = 1024;
    QList<std::uint16_t> table;
    table.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const double v = static_cast<double>(i) / (kEntries - 1);
        const double linear = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
        table.append(static_cast<std::uint16_t>(std::lround(std::clamp(linear, 0.0, 1.0) * 65535.0)));
    }
    return table;
}

std::uint16_t floatTo16(std::uint32_t bits)
{
    const float value = std::bit_cast<float>(bits);
    if (!(value > 0.0f))  // NaN and negatives
        return 0;
    return static_cast<std::uint16_t>(std::lround(std::min(value, 1.0f) * 65535.0f));
}

// RGB, grey and palette pictures are read component by component through
// FFmpeg's pixel descriptors, exactly: swscale's RGB paths round through 15
// and 14 bits and lose up to 3 of 255.
bool canReadDirectly(const AVPixFmtDescriptor& descriptor)
{
    if ((descriptor.flags & AV_PIX_FMT_FLAG_BITSTREAM) != 0 || (descriptor.flags & AV_PIX_FMT_FLAG_HWACCEL) != 0
        || (descriptor.flags & AV_PIX_FMT_FLAG_BAYER) != 0)
        return false;
    if ((descriptor.flags & AV_PIX_FMT_FLAG_PAL) != 0)
        return descriptor.nb_components == 1;
    const bool rgb = (descriptor.flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const bool grey = !rgb && descriptor.nb_components <= 2 && descriptor.log2_chroma_w == 0
                      && descriptor.log2_chroma_h == 0;
    return (rgb && descriptor.nb_components >= 3) || grey;
}

void readRowDirectly(const AVFrame& frame, const AVPixFmtDescriptor& descriptor, int y,
                     std::vector<std::uint32_t>& line, std::uint16_t* out)
{
    const int width = frame.width;
    const bool isFloat = (descriptor.flags & AV_PIX_FMT_FLAG_FLOAT) != 0;
    const bool rgb = (descriptor.flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const bool hasAlpha = (descriptor.flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const int components = descriptor.nb_components;
    const auto* const* planes = const_cast<const std::uint8_t* const*>(frame.data);
    if ((descriptor.flags & AV_PIX_FMT_FLAG_PAL) != 0) {
        av_read_image_line2(line.data(), const_cast<const std::uint8_t**>(planes), frame.linesize, &descriptor, 0, y,
                            0, width, 0, sizeof(std::uint32_t));
        // The palette holds native 32-bit ARGB words: B, G, R, A in memory.
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* entry = frame.data[1] + 4 * (line[static_cast<std::size_t>(x)] & 0xFF);
            out[4 * x + 0] = static_cast<std::uint16_t>(entry[2] * 257);
            out[4 * x + 1] = static_cast<std::uint16_t>(entry[1] * 257);
            out[4 * x + 2] = static_cast<std::uint16_t>(entry[0] * 257);
            out[4 * x + 3] = static_cast<std::uint16_t>(entry[3] * 257);
        }
        return;
    }
    // Descriptor components: R, G, B(, A) for RGB; Y(, A) for grey.
    for (int c = 0; c < components; ++c) {
        av_read_image_line2(line.data(), const_cast<const std::uint8_t**>(planes), frame.linesize, &descriptor, 0, y,
                            c, width, 0, sizeof(std::uint32_t));
        const int depth = descriptor.comp[c].depth;
        const bool alpha = hasAlpha && c == components - 1;
        const int target = alpha ? 3 : c;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t raw = line[static_cast<std::size_t>(x)];
            const std::uint16_t value = isFloat ? floatTo16(raw) : widenSampleTo16(raw, depth);
            if (!alpha && !rgb)
                out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = value;
            else
                out[4 * x + target] = value;
        }
    }
    if (!hasAlpha) {
        for (int x = 0; x < width; ++x)
            out[4 * x + 3] = StillPicture::kOpaque16;
    }
}

Result<StillPicture> pictureFromFrame(audio::FrameHandle decoded, bool trustTransfer)
{
    std::shared_ptr<AVFrame> frame(decoded.release(), audio::FrameFreer{});
    if (!StillImageDecoder::sizeIsAcceptable(frame->width, frame->height))
        return fail(StillImageDecoder::sizeRefusal(frame->width, frame->height));
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    if (descriptor == nullptr)
        return fail(QStringLiteral("Unsupported pixel format %1").arg(frame->format));

    StillPicture picture;
    picture.width = frame->width;
    picture.height = frame->height;
    const bool isFloat = (descriptor->flags & AV_PIX_FMT_FLAG_FLOAT) != 0;
    picture.deep = isFloat || descriptor->comp[0].depth > 8;

    if (canReadDirectly(*descriptor)) {
        picture.readRow = [frame, descriptor, line = std::vector<std::uint32_t>(std::size_t(frame->width))](
                              int y, std::uint16_t* out) mutable { readRowDirectly(*frame, *descriptor, y, line, out); };
    } else {
        // YUV and other layouts go through swscale, whole picture at once.
        if (sws_isSupportedInput(sourceFormat) == 0)
            return fail(QStringLiteral("Unsupported pixel format %1").arg(QString::fromUtf8(descriptor->name)));
        audio::ScalerHandle scaler(
            sws_getContext(frame->width, frame->height, sourceFormat, frame->width, frame->height, AV_PIX_FMT_RGBA64LE,
                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        if (!scaler)
            return fail(QStringLiteral("Cannot convert pixel format %1").arg(QString::fromUtf8(descriptor->name)));
        const std::size_t rowSamples = std::size_t(frame->width) * StillPicture::kComponents;
        auto converted = std::make_shared<std::vector<std::uint16_t>>();
        converted->resize(rowSamples * std::size_t(frame->height));
        std::array<std::uint8_t*, 4> destination{reinterpret_cast<std::uint8_t*>(converted->data()), nullptr, nullptr,
                                                 nullptr};
        std::array<int, 4> destinationStride{static_cast<int>(rowSamples * sizeof(std::uint16_t)), 0, 0, 0};
        const int rows = sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination.data(),
                                   destinationStride.data());
        if (rows != frame->height)
            return fail(QStringLiteral("Pixel conversion failed"));
        picture.readRow = [converted, rowSamples](int y, std::uint16_t* out) {
            std::memcpy(out, converted->data() + rowSamples * std::size_t(y), rowSamples * sizeof(std::uint16_t));
        };
    }

    if (const AVFrameSideData* icc = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_ICC_PROFILE)) {
        picture.colorSpace = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(icc->data), static_cast<qsizetype>(icc->size)));
    }
    if (!picture.colorSpace.isValid()) {
        // OpenEXR and other float images hold linear light; everything else
        // without a profile is taken as sRGB.
        const bool linear = isFloat || (trustTransfer && frame->color_trc == AVCOL_TRC_LINEAR);
        picture.colorSpace = QColorSpace(linear ? QColorSpace::SRgbLinear : QColorSpace::SRgb);
    }
    return picture;
}

// Picture memory for FFmpeg's decoders, reused per thread for pictures of
// one size: FFmpeg's default allocator makes a new zero-filled pool with
// every decoding context, and at 4K faulting in and clearing 50 MB per frame
// costs more than decoding it (clearing memory already in use costs little).
// The pool frees itself once its last picture is released after the
// thread's pool moved on or the thread ended.
struct ThreadPicturePool {
    std::size_t size = 0;
    AVBufferPool* pool = nullptr;

    ThreadPicturePool() = default;
    ThreadPicturePool(const ThreadPicturePool&) = delete;
    ThreadPicturePool& operator=(const ThreadPicturePool&) = delete;
    ~ThreadPicturePool() { av_buffer_pool_uninit(&pool); }

    AVBufferRef* get(std::size_t bytes)
    {
        if (pool == nullptr || size != bytes) {
            av_buffer_pool_uninit(&pool);
            pool = av_buffer_pool_init(bytes, av_buffer_alloc);
            size = pool != nullptr ? bytes : 0;
        }
        return pool != nullptr ? av_buffer_pool_get(pool) : nullptr;
    }
};

constexpr int kPictureAlignment = 64;

// The picture size a decoding context's get_buffer2 refused (its opaque).
struct RefusedSize {
    int width = 0;
    int height = 0;
};

// Every picture a decoder allocates passes here first: sizes beyond our caps
// are refused before FFmpeg takes any memory for them.
int checkedGetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    if (!StillImageDecoder::sizeIsAcceptable(frame->width, frame->height)) {
        if (auto* refused = static_cast<RefusedSize*>(context->opaque))
            *refused = RefusedSize{frame->width, frame->height};
        return AVERROR(ERANGE);
    }
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool plain = descriptor != nullptr && (context->codec->capabilities & AV_CODEC_CAP_DR1) != 0
                       && (descriptor->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL
                                                | AV_PIX_FMT_FLAG_BITSTREAM)) == 0;
    if (!plain)
        return avcodec_default_get_buffer2(context, frame, flags);

    int width = frame->width;
    int height = frame->height;
    std::array<int, AV_NUM_DATA_POINTERS> strideAlign{};
    avcodec_align_dimensions2(context, &width, &height, strideAlign.data());
    std::array<int, 4> linesizes{};
    if (av_image_fill_linesizes(linesizes.data(), format, width) < 0)
        return AVERROR(EINVAL);
    std::array<ptrdiff_t, 4> strides{};
    for (std::size_t i = 0; i < linesizes.size(); ++i)
        strides[i] = FFALIGN(linesizes[i], kPictureAlignment);
    std::array<std::size_t, 4> planeSizes{};
    if (av_image_fill_plane_sizes(planeSizes.data(), format, height, strides.data()) < 0)
        return AVERROR(EINVAL);
    std::size_t total = kPictureAlignment + 16;  // alignment slack and FFmpeg's read padding
    for (const std::size_t planeSize : planeSizes)
        total += FFALIGN(planeSize, kPictureAlignment);

    thread_local ThreadPicturePool pictures;
    frame->buf[0] = pictures.get(total);
    if (frame->buf[0] == nullptr)
        return AVERROR(ENOMEM);
    // Cleared, as FFmpeg's own pictures start: a damaged file leaves parts
    // of its picture undecoded, which must show zero samples as FFmpeg's
    // decode does, never the pool's previous picture (another file).
    std::memset(frame->buf[0]->data, 0, frame->buf[0]->size);
    auto address = reinterpret_cast<std::uintptr_t>(frame->buf[0]->data);
    address = (address + kPictureAlignment - 1) & ~std::uintptr_t{kPictureAlignment - 1};
    for (std::size_t i = 0; i < planeSizes.size(); ++i) {
        if (planeSizes[i] == 0)
            break;
        frame->data[i] = reinterpret_cast<std::uint8_t*>(address);
        frame->linesize[i] = static_cast<int>(strides[i]);
        address += FFALIGN(planeSizes[i], kPictureAlignment);
    }
    frame->extended_data = frame->data;
    return 0;
}

std::uint32_t littleEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
           | std::uint32_t(bytes[3]) << 24;
}

// FFmpeg's VP8 decoder conceals a lossy WebP whose data runs out: a file of
// a hundred bytes that states 16376 x 9979 pixels decodes without an error
// into 160 megapixels of made-up picture, seconds of work for nothing. The
// first partition of a key frame codes every macroblock's luma and chroma
// modes with fixed probabilities, which cost more than one bit per
// macroblock (at least 0.8 for the luma mode and 0.8 for the chroma mode),
// so a first partition shorter than one bit per macroblock, or longer than
// the data, cannot be whole. Why, or nothing for any other file.
std::optional<QString> lossyWebpCutShort(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kRiffHeader = 12;
    constexpr std::size_t kChunkHeader = 8;
    constexpr std::size_t kFrameHeader = 10;  // frame tag, start code, width, height
    if (size < kRiffHeader || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return std::nullopt;
    std::size_t at = kRiffHeader;
    while (size - at >= kChunkHeader) {
        const std::uint8_t* chunk = data + at;
        const std::size_t length = littleEndian32(chunk + 4);
        const std::size_t available = size - at - kChunkHeader;
        if (std::memcmp(chunk, "VP8 ", 4) != 0) {
            // Chunks are padded to an even length; the last one's padding
            // may be missing, and then no chunk follows.
            const std::size_t padded = length + (length & 1);
            if (padded > available)
                return std::nullopt;
            at += kChunkHeader + padded;
            continue;
        }
        const std::uint8_t* frame = chunk + kChunkHeader;
        const std::size_t frameBytes = std::min(length, available);
        if (frameBytes < kFrameHeader || (frame[0] & 1) != 0)
            return std::nullopt;  // not a key frame: FFmpeg refuses it
        const std::size_t firstPartition = littleEndian32(frame) & 0xFFFFFF;
        const std::size_t firstPartitionBytes = firstPartition >> 5;
        const int width = (frame[6] | frame[7] << 8) & 0x3FFF;
        const int height = (frame[8] | frame[9] << 8) & 0x3FFF;
        const std::size_t macroblocks = std::size_t((width + 15) / 16) * std::size_t((height + 15) / 16);
        if (firstPartitionBytes > frameBytes - kFrameHeader || firstPartitionBytes * 8 < macroblocks)
            return QStringLiteral("The image data is cut short: %1 bytes cannot hold a %2 x %3 picture")
                .arg(size)
                .arg(width)
                .arg(height);
        return std::nullopt;
    }
    return std::nullopt;
}

// A fresh decoding context per file: a reused PNG context was seen to decode
// the next file wrongly, so no decoder state is carried between files.
Result<audio::CodecContextHandle> openContext(AVCodecID codecId)
{
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (codec == nullptr)
        return fail(QStringLiteral("No FFmpeg decoder for %1").arg(QString::fromUtf8(avcodec_get_name(codecId))));
    audio::CodecContextHandle context(avcodec_alloc_context3(codec));
    if (!context)
        return fail(QStringLiteral("Out of memory for the decoder"));
    // FFmpeg checks this before it allocates the picture.
    context->max_pixels = StillImageDecoder::kMaximumSide * StillImageDecoder::kMaximumSide;
    context->get_buffer2 = checkedGetBuffer;
    context->thread_count = 0;
    context->thread_type = FF_THREAD_SLICE;
    if (const int status = avcodec_open2(context.get(), codec, nullptr); status < 0)
        return fail(audio::ffmpegErrorText(status));
    return context;
}

// FFmpeg refuses a picture past its own limit (about 16256 x 16256) while
// it reads the header, saying only that the data is invalid. Qt's readers
// tell the size a header states without decoding: the operator learns that
// the picture is too large rather than broken.
std::optional<QString> statedSizeRefusal(const AVPacket& packet)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(packet.data), packet.size);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && !StillImageDecoder::sizeIsAcceptable(size.width(), size.height()))
        return StillImageDecoder::sizeRefusal(size.width(), size.height());
    return std::nullopt;
}

Result<StillPicture> decodePacket(AVPacket& packet, AVCodecID codecId)
{
    if (codecId == AV_CODEC_ID_WEBP) {
        if (auto cut = lossyWebpCutShort(packet.data, static_cast<std::size_t>(packet.size)))
            return fail(*cut);
    }
    Result<audio::CodecContextHandle> opened = openContext(codecId);
    if (!opened.ok())
        return opened.failure();
    AVCodecContext* context = opened->get();
    RefusedSize refused;
    context->opaque = &refused;
    audio::FrameHandle frame(av_frame_alloc());
    if (!frame)
        return fail(QStringLiteral("Out of memory for the picture"));
    int status = avcodec_send_packet(context, &packet);
    if (status >= 0) {
        status = avcodec_receive_frame(context, frame.get());
        if (status == AVERROR(EAGAIN)) {
            (void)avcodec_send_packet(context, nullptr);
            status = avcodec_receive_frame(context, frame.get());
        }
    }
    if (status < 0) {
        if (refused.width != 0 || refused.height != 0)
            return fail(StillImageDecoder::sizeRefusal(refused.width, refused.height));
        if (auto tooLarge = statedSizeRefusal(packet))
            return fail(*tooLarge);
        return fail(audio::ffmpegErrorText(status));
    }
    // DPX code values are shown as they are, whatever transfer the header
    // states, the same as DPXDecoder does.
    return pictureFromFrame(std::move(frame), codecId != AV_CODEC_ID_DPX);
}

Result<StillPicture> decodeWithFFmpeg(const QString& path, AVCodecID codecId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const qint64 size = file.size();
    if (size <= 0 || size > StillImageDecoder::kMaximumFileSize)
        return fail(QStringLiteral("File size %1 is outside the accepted range").arg(size));
    audio::PacketHandle packet(av_packet_alloc());
    if (!packet)
        return fail(QStringLiteral("Out of memory for the packet"));
    if (const int status = av_new_packet(packet.get(), static_cast<int>(size)); status < 0)
        return fail(audio::ffmpegErrorText(status));
    if (file.read(reinterpret_cast<char*>(packet->data), size) != size)
        return fail(file.errorString());
    return decodePacket(*packet, codecId);
}

}  // namespace

bool StillImageDecoder::sizeIsAcceptable(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaximumSide && height <= kMaximumSide
           && width * height <= kMaximumPixels;
}

QString StillImageDecoder::sizeRefusal(std::int64_t width, std::int64_t height)
{
    if (width >= 1 && height >= 1 && width <= kMaximumSide && height <= kMaximumSide) {
        return QStringLiteral("The image is %1 x %2 pixels, more than the largest picture that can be shown "
                              "(%3 megapixels, 16384 x 16384)")
            .arg(width)
            .arg(height)
            .arg(kMaximumPixels / 1000000);
    }
    return QStringLiteral("Image size %1 x %2 is outside the accepted range").arg(width).arg(height);
}

bool StillImageDecoder::supportsExtension(QStringView extension)
{
    return isHeifExtension(extension) || codecForExtension(extension) != AV_CODEC_ID_NONE;
}

QColorSpace StillImageDecoder::colorSpaceNamed(QStringView name)
{
    if (name.compare(u"rec709", Qt::CaseInsensitive) == 0) {
        static const QColorSpace rec709(QColorSpace::Primaries::SRgb, rec709TransferTable());
        return rec709;
    }
    // ACEScg is reached through linear sRGB (see StillImagePixelConverter).
    if (name.compare(u"linear", Qt::CaseInsensitive) == 0 || StillImagePixelConverter::namesAcescg(name))
        return QColorSpace(QColorSpace::SRgbLinear);
    return QColorSpace(QColorSpace::SRgb);
}

Result<std::shared_ptr<PixelBuffer>> StillImageDecoder::decodeFile(const QString& path, const Options& options)
{
    const QString extension = QFileInfo(path).suffix();
    if (extension.compare(u"dpx", Qt::CaseInsensitive) == 0) {
        // Both readers below check the sides alone; the header tells the
        // whole size before a byte of the picture is read.
        if (const auto header = DPXDecoder::readHeader(path);
            header && !sizeIsAcceptable(header->width, header->height))
            return fail(sizeRefusal(header->width, header->height));
        // Every picture leaves here with premultiplied alpha, whichever
        // reader made it (the pixel converter premultiplies the others).
        auto own = DPXDecoder::decode(path, dpxTarget(options.pixelFormat), DPXDecoder::Alpha::premultiplied);
        if (own.ok()) {
            if (options.alphaMode == SequenceAlphaMode::ignoreAlpha)
                StillImagePixelConverter::makeOpaque(**own);
            return std::move(*own);
        }
        // Files our decoder refuses (other header layouts, packings) get one
        // more try through FFmpeg's reader.
    }
    Result<StillPicture> picture = fail(QStringLiteral("Unsupported image type \"%1\"").arg(extension));
    if (isHeifExtension(extension)) {
        picture = HeifImageReader::decodeFile(path);
    } else if (const AVCodecID codec = codecForExtension(extension); codec != AV_CODEC_ID_NONE) {
        picture = decodeWithFFmpeg(path, codec);
    }
    if (!picture.ok())
        return picture.failure();
    return StillImagePixelConverter::convert(std::move(*picture), options);
}

Result<std::shared_ptr<PixelBuffer>> StillImageDecoder::decodeBytes(QByteArrayView bytes, QStringView extension,
                                                                    const Options& options)
{
    const AVCodecID codec = codecForExtension(extension);
    if (codec == AV_CODEC_ID_NONE)
        return fail(QStringLiteral("Unsupported image type \"%1\"").arg(extension.toString()));
    if (bytes.isEmpty() || bytes.size() > kMaximumFileSize)
        return fail(QStringLiteral("Image data size %1 is outside the accepted range").arg(bytes.size()));
    audio::PacketHandle packet(av_packet_alloc());
    if (!packet)
        return fail(QStringLiteral("Out of memory for the packet"));
    if (const int status = av_new_packet(packet.get(), static_cast<int>(bytes.size())); status < 0)
        return fail(audio::ffmpegErrorText(status));
    std::memcpy(packet->data, bytes.data(), static_cast<std::size_t>(bytes.size()));
    Result<StillPicture> picture = decodePacket(*packet, codec);
    if (!picture.ok())
        return picture.failure();
    return StillImagePixelConverter::convert(std::move(*picture), options);
}

}  // namespace tv::media
