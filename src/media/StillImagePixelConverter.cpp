/*
 * Converts a decoded StillPicture, read one row at a time as 16-bit RGBA, into a PixelBuffer in
 * the requested format. convert gets the buffer from the caller's allocator or
 * PixelBuffer::create, then for each row reads it into one scratch row, applies the Qt colour
 * transform and the ACEScg matrix when they apply, and writes either half floats or dithered 8-bit
 * BGRA, premultiplying colour by alpha on the way. makeOpaque later forces alpha to one in an
 * existing buffer. The lookup tables are built on first use as function-local statics.
 */
#include "media/StillImagePixelConverter.h"

#include "media/OrderedDither.h"
#include "media/PixelBuffer.h"

#include <QColorTransform>
#include <QFloat16>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tv::media {

namespace {

using model::fail;
using model::Result;
using model::SequenceAlphaMode;
using model::SequencePixelFormat;

// Half float of v / 65535 for every 16-bit code value; 128 KiB, built once.
const std::array<std::uint16_t, 65536>& halfOf16BitTable()
{
    // A function-local static is initialised once even under concurrent first calls, so decoding
    // threads share the table; memcpy stores the raw half bits, e.g. entry 65535 holds the bits of
    // 1.0.
    static const auto table = [] {
        std::array<std::uint16_t, 65536> values{};
        for (std::size_t v = 0; v < values.size(); ++v) {
            const qfloat16 half(static_cast<float>(v) / 65535.0f);
            std::memcpy(&values[v], &half, sizeof(std::uint16_t));
        }
        return values;
    }();
    return table;
}

// autoFormat keeps deep sources in half float and reduces the rest to 8-bit BGRA.
PixelFormat outputFormat(SequencePixelFormat requested, bool deepSource)
{
    switch (requested) {
    case SequencePixelFormat::bgra8:
        return PixelFormat::bgra8;
    case SequencePixelFormat::rgba16Float:
        return PixelFormat::rgba16f;
    case SequencePixelFormat::autoFormat:
        break;
    }
    return deepSource ? PixelFormat::rgba16f : PixelFormat::bgra8;
}

std::uint16_t premultiply(std::uint16_t value, std::uint32_t alpha)
{
    // Adding 32767 rounds to nearest: value 65535 with alpha 32768 gives 32768. The product stays
    // below 2^32, since 65535 x 65535 + 32767 fits.
    return static_cast<std::uint16_t>((value * alpha + 32767u) / 65535u);
}

// Premultiplies as it converts: an image shown without its alpha is its
// premultiplied colour made opaque (as if drawn over black).
void writeHalfRow(const std::uint16_t* in, int width, bool opaque, std::uint16_t* out)
{
    const auto& half = halfOf16BitTable();
    const std::uint16_t one = half[StillPicture::kOpaque16];
    for (int x = 0; x < width; ++x, in += StillPicture::kComponents, out += StillPicture::kComponents) {
        const std::uint32_t alpha = in[3];
        // Fully opaque pixels skip premultiply, which would leave them unchanged anyway.
        if (alpha == StillPicture::kOpaque16) {
            out[0] = half[in[0]];
            out[1] = half[in[1]];
            out[2] = half[in[2]];
        } else {
            out[0] = half[premultiply(in[0], alpha)];
            out[1] = half[premultiply(in[1], alpha)];
            out[2] = half[premultiply(in[2], alpha)];
        }
        out[3] = opaque ? one : half[alpha];
    }
}

// The dither threshold of matrix entry B as a fraction (2 B + 1) / 128 of one
// 8-bit step, scaled by 65535: 16-bit values that are exact 8-bit codes
// (v x 257) come back unchanged, everything between is spread over the two
// neighbouring codes by the matrix.
const std::array<std::uint32_t, 64>& ditherOffsets()
{
    static const auto offsets = [] {
        std::array<std::uint32_t, 64> values{};
        for (std::uint32_t b = 0; b < values.size(); ++b)
            values[b] = ((2 * b + 1) * 65535u) / 128u;
        return values;
    }();
    return offsets;
}

void writeDitheredRow(const std::uint16_t* in, int width, int y, bool opaque, std::uint8_t* out)
{
    // The matrix row is chosen by y & 7 and the column by x & 7, so the pattern repeats every 8
    // pixels in both directions.
    const auto& ditherRow = kOrderedDither8x8[static_cast<std::size_t>(y & 7)];
    for (int x = 0; x < width; ++x, in += StillPicture::kComponents, out += StillPicture::kComponents) {
        const std::uint32_t offset = ditherOffsets()[ditherRow[static_cast<std::size_t>(x & 7)]];
        const std::uint32_t alpha = in[3];
        const auto reduce = [offset](std::uint32_t v) {
            // Between codes the offset decides: v = 128 gives 0 with offset 511 but 1 with offset
            // 65023.
            return static_cast<std::uint8_t>((v * 255u + offset) / 65535u);
        };
        const auto colour = [&](std::uint16_t v) {
            return reduce(alpha == StillPicture::kOpaque16 ? v : premultiply(v, alpha));
        };
        // Input is RGBA and output is BGRA, hence the swapped red and blue.
        out[0] = colour(in[2]);
        out[1] = colour(in[1]);
        out[2] = colour(in[0]);
        // Alpha is reduced with the same offset as its pixel's colour.
        out[3] = opaque ? std::uint8_t{255} : reduce(alpha);
    }
}

// Linear sRGB (D65) to ACEScg (AP1 primaries, ACES white, Bradford
// adaptation). QColorSpace refuses AP1's green primary, so ACEScg is linear
// sRGB through this matrix.
constexpr std::array<std::array<double, 3>, 3> kLinearSrgbToAcescg = {{
    {0.6131, 0.3395, 0.0474},
    {0.0702, 0.9164, 0.0134},
    {0.0206, 0.1096, 0.8698},
}};

// Works in place on 16-bit code values, rounding and clamping each result to [0, 65535] and
// leaving alpha alone. Each matrix row sums to 1.0000, so equal R, G and B come out unchanged.
void applyMatrix(std::uint16_t* row, int width, const std::array<std::array<double, 3>, 3>& matrix)
{
    const auto clamp16 = [](double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); };
    for (int x = 0; x < width; ++x, row += StillPicture::kComponents) {
        const double r = row[0];
        const double g = row[1];
        const double b = row[2];
        row[0] = clamp16(matrix[0][0] * r + matrix[0][1] * g + matrix[0][2] * b);
        row[1] = clamp16(matrix[1][0] * r + matrix[1][1] * g + matrix[1][2] * b);
        row[2] = clamp16(matrix[2][0] * r + matrix[2][1] * g + matrix[2][2] * b);
    }
}

}  // namespace

bool StillImagePixelConverter::namesAcescg(QStringView name)
{
    // Only an exact match regardless of case: "ACEScg" counts, " acescg" does not.
    return name.compare(u"acescg", Qt::CaseInsensitive) == 0;
}

Result<std::shared_ptr<PixelBuffer>> StillImagePixelConverter::convert(StillPicture picture,
                                                                       const StillImageDecoder::Options& options)
{
    const PixelFormat format = outputFormat(options.pixelFormat, picture.deep);
    auto buffer = options.allocateBuffer ? options.allocateBuffer(picture.width, picture.height, format)
                                         : PixelBuffer::create(picture.width, picture.height, format);
    // A null buffer, or one whose size or format differs from what was asked for, is refused
    // before any row is written into it.
    if (!buffer || buffer->width() != picture.width || buffer->height() != picture.height || buffer->format() != format)
        return fail(QStringLiteral("Out of memory for the pixel buffer"));

    const QColorSpace target = StillImageDecoder::colorSpaceNamed(options.colorSpace);
    std::optional<QColorTransform> transform;
    // No transform runs when either space is invalid, so pixels in an unknown colour space pass
    // through unconverted. For "acescg" the target is linear sRGB, which the matrix then takes on
    // to AP1.
    if (target.isValid() && picture.colorSpace.isValid() && picture.colorSpace != target)
        transform = picture.colorSpace.transformationToColorSpace(target);
    const bool acescg = namesAcescg(options.colorSpace);
    const bool opaque = options.alphaMode == SequenceAlphaMode::ignoreAlpha;

    // One scratch row of width x 4 components is reused for every row.
    std::vector<std::uint16_t> row(std::size_t(picture.width) * StillPicture::kComponents);
    for (int y = 0; y < picture.height; ++y) {
        picture.readRow(y, row.data());
        if (transform) {
            // The row is wrapped as a one-pixel-high RGBA64 image so the colour transform rewrites
            // the scratch row itself.
            QImage view(reinterpret_cast<uchar*>(row.data()), picture.width, 1,
                        qsizetype(row.size() * sizeof(std::uint16_t)), QImage::Format_RGBA64);
            view.applyColorTransform(*transform);
        }
        if (acescg)
            applyMatrix(row.data(), picture.width, kLinearSrgbToAcescg);
        if (format == PixelFormat::rgba16f)
            writeHalfRow(row.data(), picture.width, opaque, reinterpret_cast<std::uint16_t*>(buffer->row(y)));
        else
            writeDitheredRow(row.data(), picture.width, y, opaque, buffer->row(y));
    }
    // Called only once every row has been written.
    buffer->markModified();
    return buffer;
}

// Only alpha changes, to 255 or half 1.0; colour bytes stay as they were.
void StillImagePixelConverter::makeOpaque(PixelBuffer& buffer)
{
    const qfloat16 one(1.0f);
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            // In 8-bit buffers alpha is byte 4x + 3; otherwise it is the half at byte 2 x (4x +
            // 3).
            if (buffer.format() == PixelFormat::bgra8)
                row[StillPicture::kComponents * x + 3] = 255;
            else
                std::memcpy(row + sizeof(qfloat16) * (StillPicture::kComponents * x + 3), &one, sizeof one);
        }
    }
    buffer.markModified();
}

}  // namespace tv::media
