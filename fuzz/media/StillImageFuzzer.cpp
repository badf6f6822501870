// libFuzzer target: arbitrary bytes as a still-image file, decoded through
// StillImageDecoder::decodeFile as image sequences and stills are. The first
// byte picks the file's extension (and so the decoder), the second the
// decoding options (pixel format, alpha mode, colour space); the rest is the
// file. A decoded picture has an accepted size and the requested format, is
// opaque when alpha is ignored, and for FFmpeg's formats equals what
// decodeBytes makes of the same bytes; a refusal says why.

#include "media/StillImageDecoder.h"
#include "support/FuzzSupport.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using tv::media::PixelBuffer;
using tv::media::PixelFormat;
using tv::media::StillImageDecoder;
using tv::model::SequenceAlphaMode;
using tv::model::SequencePixelFormat;

constexpr std::array<const char*, 9> kExtensions = {"png", "jpg", "tif", "exr", "webp", "tga", "bmp", "dpx", "heic"};
constexpr std::array<const char*, 4> kColourSpaces = {"sRGB", "rec709", "linear", "ACEScg"};

[[noreturn]] void finding(const char* what, const char* extension)
{
    std::fprintf(stderr, "still image (%s): %s\n", extension, what);
    std::abort();
}

StillImageDecoder::Options optionsFrom(std::uint8_t choice)
{
    StillImageDecoder::Options options;
    options.pixelFormat = tv::model::kAllSequencePixelFormats[choice % 3];
    options.alphaMode = tv::model::kAllSequenceAlphaModes[(choice / 3) % 3];
    options.colorSpace = QString::fromLatin1(kColourSpaces[(choice / 9) % kColourSpaces.size()]);
    return options;
}

bool isOpaque(const PixelBuffer& buffer)
{
    for (int y = 0; y < buffer.height(); ++y) {
        const std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            if (buffer.format() == PixelFormat::bgra8 && row[4 * x + 3] != 0xFF)
                return false;
            // Half-float 1.0 is 0x3C00, little-endian.
            if (buffer.format() == PixelFormat::rgba16f && (row[8 * x + 6] != 0x00 || row[8 * x + 7] != 0x3C))
                return false;
        }
    }
    return true;
}

bool samePixels(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
        return false;
    const auto rowBytes = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(bytesPerPixel(a.format()));
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const char* extension = kExtensions[input.byte() % kExtensions.size()];
    const StillImageDecoder::Options options = optionsFrom(input.byte());
    const auto file = input.rest();
    const QString path = tv::fuzz::writeScratchFile(file, QStringLiteral("image.") + QLatin1String(extension));

    const auto decoded = StillImageDecoder::decodeFile(path, options);
    if (!decoded.ok()) {
        if (decoded.error().isEmpty())
            finding("a refusal without a reason", extension);
    } else {
        const std::shared_ptr<PixelBuffer>& buffer = *decoded;
        if (!buffer || !StillImageDecoder::sizeIsAcceptable(buffer->width(), buffer->height()))
            finding("a decoded picture without an accepted size", extension);
        if ((options.pixelFormat == SequencePixelFormat::bgra8 && buffer->format() != PixelFormat::bgra8)
            || (options.pixelFormat == SequencePixelFormat::rgba16Float && buffer->format() != PixelFormat::rgba16f))
            finding("a decoded picture in another pixel format than asked for", extension);
        if (options.alphaMode == SequenceAlphaMode::ignoreAlpha && !isOpaque(*buffer))
            finding("a picture decoded with alpha ignored is not opaque", extension);
    }

    // The same bytes held in memory, for the formats FFmpeg reads alone.
    const QLatin1String name(extension);
    if (name != QLatin1String("dpx") && name != QLatin1String("heic")) {
        const QByteArrayView bytes(file.data(), static_cast<qsizetype>(file.size()));
        const auto fromMemory = StillImageDecoder::decodeBytes(bytes, QString::fromLatin1(extension), options);
        if (fromMemory.ok() != decoded.ok())
            finding("decodeFile and decodeBytes disagree on the same bytes", extension);
        if (decoded.ok() && !samePixels(**decoded, **fromMemory))
            finding("decodeFile and decodeBytes give different pixels", extension);
    }
    tv::fuzz::drainMainThread();
    return 0;
}
