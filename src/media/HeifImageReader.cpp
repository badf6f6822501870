/*
 * Decodes the primary image of a HEIF file through libheif into a StillPicture whose rows are
 * produced on demand by a closure. The context is created, given the side cap, and read from disk.
 * The primary handle's size is then checked before any pixels are decoded. The image is decoded to
 * interleaved RGBA: one byte per sample, or two little-endian bytes when the luma depth exceeds 8
 * bits. The closure keeps the decoded image alive and widens its samples to 16 bits, and any
 * libheif error becomes a failed Result carrying libheif's message.
 */
#include "media/HeifImageReader.h"

#include "media/HeifHandles.h"
#include "media/StillImageDecoder.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tv::media {

namespace {

using model::fail;
using model::Result;

QString heifErrorText(const heif_error& error)
{
    return QString::fromUtf8(error.message != nullptr ? error.message : "libheif error");
}

// libheif's global setup runs once per process, on the first decode from any thread; call_once
// makes concurrent first callers wait until it has finished.
void initialiseLibheifOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { (void)heif_init(nullptr); });
}

}  // namespace

Result<StillPicture> HeifImageReader::decodeFile(const QString& path)
{
    initialiseLibheifOnce();
    HeifContextHandle context(heif_context_alloc());
    if (!context)
        return fail(QStringLiteral("Out of memory for the HEIF reader"));
    // Hands the decoder's side cap to libheif as its image size limit, so libheif enforces it
    // while reading.
    heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(StillImageDecoder::kMaximumSide));
    // QFile::encodeName gives the path in the local 8-bit file-system encoding, which libheif's C
    // API takes.
    const QByteArray localPath = QFile::encodeName(path);
    if (const heif_error error = heif_context_read_from_file(context.get(), localPath.constData(), nullptr);
        error.code != heif_error_Ok)
        return fail(heifErrorText(error));
    heif_image_handle* rawHandle = nullptr;
    if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
        error.code != heif_error_Ok)
        return fail(heifErrorText(error));
    // Owned from here, like the context, so each later return releases the handle.
    const HeifImageHandleHandle handle(rawHandle);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // The check uses the header's size, so an oversized picture is refused before its pixels are
    // allocated.
    if (!StillImageDecoder::sizeIsAcceptable(width, height))
        return fail(StillImageDecoder::sizeRefusal(width, height));
    // For example, a 10-bit source reports luma depth 10 and is decoded with two bytes per sample;
    // an 8-bit source uses one byte per sample.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    const heif_chroma chroma = deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA;
    heif_image* rawImage = nullptr;
    if (const heif_error error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, nullptr);
        error.code != heif_error_Ok)
        return fail(heifErrorText(error));
    // Shared because the readRow closure captures it: the plane pointer stays valid only while the
    // image lives, and the picture outlives this function.
    std::shared_ptr<heif_image> image(rawImage, HeifImageDeleter{});
    // readRow walks `width` pixels per row, so the decoded plane must match the header's size.
    if (heif_image_get_width(image.get(), heif_channel_interleaved) != width
        || heif_image_get_height(image.get(), heif_channel_interleaved) != height)
        return fail(QStringLiteral("Decoded HEIF size differs from its header"));
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Each row needs width × kComponents samples at one or two bytes each; for example, a deep
    // image 100 pixels wide needs a stride of at least 200 × kComponents bytes.
    if (plane == nullptr || stride < width * StillPicture::kComponents * (deep ? 2 : 1))
        return fail(QStringLiteral("HEIF image has no pixel plane"));
    // The plane's reported depth is clamped to 1..16 before it reaches widenSampleTo16; a 10-bit
    // source gives 10.
    const int bits =
        deep ? std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 1, 16) : 8;

    StillPicture picture;
    picture.width = width;
    picture.height = height;
    picture.deep = deep;
    // Fills `out` with width × kComponents samples for row y. An 8-bit sample times 257 maps
    // 0..255 exactly onto 0..65535 (255 × 257 = 65535). A deep sample is read low byte first and
    // then widened from `bits`.
    picture.readRow = [image, plane, stride, width, deep, bits](int y, std::uint16_t* out) {
        const std::uint8_t* source = plane + static_cast<std::ptrdiff_t>(y) * stride;
        const int count = width * StillPicture::kComponents;
        for (int i = 0; i < count; ++i) {
            out[i] = deep ? widenSampleTo16(std::uint32_t(source[2 * i] | (source[2 * i + 1] << 8)), bits)
                          : static_cast<std::uint16_t>(source[i] * 257);
        }
    };
    // Only profiles of nonzero size below 16 MiB (1 << 24 bytes) are copied; a larger profile is
    // ignored and the picture falls back to sRGB.
    const std::size_t profileSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (profileSize > 0 && profileSize < (std::size_t{1} << 24)) {
        QByteArray profile(static_cast<qsizetype>(profileSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code == heif_error_Ok)
            picture.colorSpace = QColorSpace::fromIccProfile(profile);
    }
    // No profile, a failed read, or a profile that Qt cannot parse all leave the picture as sRGB.
    if (!picture.colorSpace.isValid())
        picture.colorSpace = QColorSpace(QColorSpace::SRgb);
    return picture;
}

}  // namespace tv::media
