#pragma once
// StillImageDecoder: turns one still-image file (a frame of an image sequence
// or a single still) into a PixelBuffer. DPX files go through our DPXDecoder
// first; PNG, JPEG, TIFF, OpenEXR, WebP, Targa, BMP (and DPX files that
// DPXDecoder refuses) through FFmpeg's image decoders; HEIC/HEIF through
// libheif (HeifImageReader). Pixels are converted (StillImagePixelConverter)
// into the requested colour space, alpha is premultiplied (or dropped), and
// the result is either 8-bit BGRA reduced with the 8 x 8 ordered dither or
// half-float RGBA.
//
// Stateless: any thread, concurrently. Blocks on reading the file. Files are
// untrusted: sizes are checked against the caps below before allocating.

#include "media/PixelBuffer.h"
#include "media/PixelFormat.h"
#include "model/ImageSequenceDescriptor.h"
#include "model/Result.h"

#include <QByteArrayView>
#include <QColorSpace>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>

namespace tv::media {

class StillImageDecoder {
public:
    struct Options {
        model::SequencePixelFormat pixelFormat = model::SequencePixelFormat::autoFormat;
        model::SequenceAlphaMode alphaMode = model::SequenceAlphaMode::premultiplied;
        // "rec709", "linear", "acescg" (any case); anything else is sRGB.
        QString colorSpace = QStringLiteral("sRGB");
        // Where the output buffer comes from (a pool, say); PixelBuffer::create
        // when empty. Called on the decoding thread.
        std::function<std::shared_ptr<PixelBuffer>(int width, int height, PixelFormat format)> allocateBuffer;
    };

    // Largest width or height accepted.
    static constexpr std::int64_t kMaximumSide = PixelBuffer::kMaximumSide;
    // Largest picture accepted in all: the largest output canvas, 16384 x
    // 16384, which is also the texture limit of the OpenGL drivers here. A
    // picture this size takes 1 GiB as BGRA and 2 GiB as half float; a few
    // hundred bytes of a file can claim it.
    static constexpr std::int64_t kMaximumPixels = std::int64_t{16384} * 16384;
    // Files larger than this are not read (an FFmpeg packet holds an int size).
    static constexpr std::int64_t kMaximumFileSize = std::int64_t{1} << 30;

    // Decodes the file at `path`, choosing the decoder by its extension.
    [[nodiscard]] static model::Result<std::shared_ptr<PixelBuffer>> decodeFile(const QString& path,
                                                                               const Options& options);

    // Decodes a whole image file held in memory through FFmpeg, with the
    // decoder that `extension` ("png", "exr", ...) names. HEIC is not read
    // this way.
    [[nodiscard]] static model::Result<std::shared_ptr<PixelBuffer>> decodeBytes(QByteArrayView bytes,
                                                                                QStringView extension,
                                                                                const Options& options);

    // Whether decodeFile() knows a decoder for `extension` (without the dot).
    [[nodiscard]] static bool supportsExtension(QStringView extension);

    // The Qt colour space a sequence's `colorSpace` text converts through:
    // "rec709" ITU-R BT.709, "linear" linear sRGB, anything else sRGB;
    // "acescg" is linear sRGB here, and the decoder then moves the pixels to
    // the AP1 primaries. Case-insensitive.
    [[nodiscard]] static QColorSpace colorSpaceNamed(QStringView name);

    // Both sides in [1, kMaximumSide] and at most kMaximumPixels in all,
    // checked before anything is allocated.
    [[nodiscard]] static bool sizeIsAcceptable(std::int64_t width, std::int64_t height);
    // Why a picture of this size is refused, for the operator.
    [[nodiscard]] static QString sizeRefusal(std::int64_t width, std::int64_t height);
};

}  // namespace tv::media
