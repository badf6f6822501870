#include "media/DPXHeaderParser.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace tv::media {

namespace {

// Header field offsets (SMPTE 268M), in bytes from the start of the file.
constexpr qsizetype kMagicOffset = 0;
constexpr qsizetype kDataOffsetOffset = 4;
constexpr qsizetype kFileSizeOffset = 16;
constexpr qsizetype kGenericHeaderSizeOffset = 24;
constexpr qsizetype kIndustryHeaderSizeOffset = 28;
constexpr qsizetype kWidthOffset = 772;
constexpr qsizetype kHeightOffset = 776;
constexpr qsizetype kDescriptorOffset = 800;
constexpr qsizetype kBitSizeOffset = 803;
constexpr qsizetype kPackingOffset = 804;
constexpr qsizetype kEncodingOffset = 806;
constexpr qsizetype kElementDataOffsetOffset = 808;

// SMPTE 268M marks an unset 32-bit field with all bits set.
constexpr std::uint32_t kUndefined32 = 0xFFFFFFFFu;
// Lines end on a whole 32-bit word.
constexpr std::uint64_t kLineAlignment = 4;

constexpr std::uint32_t kMagicBigEndian = 0x53445058;     // "SDPX" read big-endian
constexpr std::uint32_t kMagicLittleEndian = 0x58504453;  // "XPDS" read big-endian

std::uint32_t readBigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

std::uint32_t read32(const char* p, bool littleEndian)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (littleEndian)
        return (std::uint32_t{u[3]} << 24) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[1]} << 8) | u[0];
    return readBigEndian32(p);
}

std::uint16_t read16(const char* p, bool littleEndian)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return littleEndian ? static_cast<std::uint16_t>((u[1] << 8) | u[0])
                        : static_cast<std::uint16_t>((u[0] << 8) | u[1]);
}

// Bytes of pixel data one pixel takes in the file, or 0 for an unsupported depth.
std::uint64_t sourceBytesPerPixel(const DPXHeaderInfo& header)
{
    const std::uint64_t components = header.hasAlpha() ? 4 : 3;
    switch (header.bitsPerSample) {
    case 8:
        return components;
    case 10:
        return 4;  // alpha or not, one word holds R, G and B
    case 12:
        return 6;  // R, G, B; alpha is never read
    case 16:
        return components * 2;
    default:
        return 0;
    }
}

// Descriptors the standard defines with components other than R, G, B (, A):
// single components (1-4 R, G, B, A; 6 luminance; 7 chrominance; 8 depth),
// composite video (9), the colour-difference layouts (100-103) and the
// user-defined layouts of 2 to 8 components (150-156). Reading them as
// R, G, B would show garbage; another reader may know them. Every other
// value (0 user-defined, the reserved ones) is read as R, G, B.
bool describesOtherComponents(std::int64_t descriptor)
{
    return (descriptor >= 1 && descriptor <= 4) || (descriptor >= 6 && descriptor <= 9)
        || (descriptor >= 100 && descriptor <= 103) || (descriptor >= 150 && descriptor <= 156);
}

std::int64_t definedOrZero(std::uint32_t value)
{
    return value == kUndefined32 ? 0 : static_cast<std::int64_t>(value);
}

// The two line lengths a writer may have used, in bytes: padded to a whole
// 32-bit word as SMPTE 268M asks, and the bare pixels. Equal where the
// pixels fill whole words (every 10-bit line).
struct LineLengths {
    std::uint64_t padded = 0;
    std::uint64_t unpadded = 0;
};

// What the data of a file can tell about its layout.
struct FileExtent {
    std::uint64_t size = 0;        // bytes in the file
    std::uint64_t statedSize = 0;  // the header's file size, 0 when unset
    std::uint64_t height = 0;      // lines in the picture
};

// Byte after the last line when the picture starts at `offset`, or nothing
// when that does not fit in 64 bits.
std::optional<std::uint64_t> pictureEnd(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    std::uint64_t bytes = 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(bytesPerLine, file.height, &bytes) || __builtin_add_overflow(offset, bytes, &end))
        return std::nullopt;
    return end;
}

bool fits(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    const auto end = pictureEnd(offset, bytesPerLine, file);
    return end && *end <= file.size;
}

// Whether the picture ends exactly where the file, or the file size the
// header states, ends: a writer's picture is the last thing in its file.
bool endsWithFile(std::uint64_t offset, std::uint64_t bytesPerLine, const FileExtent& file)
{
    const auto end = pictureEnd(offset, bytesPerLine, file);
    return end && *end <= file.size && (*end == file.size || *end == file.statedSize);
}

bool anyEndsWithFile(std::uint64_t offset, const LineLengths& lines, const FileExtent& file)
{
    return endsWithFile(offset, lines.padded, file) || endsWithFile(offset, lines.unpadded, file);
}

// The line length to read from `offset`: one with which the picture ends
// with the file (padded first); else padded lines when they fit, as the
// standard lays them out; else nothing. Unpadded lines are read only on
// that evidence, so a padded file cut short is refused rather than read
// askew.
std::optional<std::uint64_t> lineLengthAt(std::uint64_t offset, const LineLengths& lines, const FileExtent& file)
{
    for (const std::uint64_t length : {lines.padded, lines.unpadded})
        if (endsWithFile(offset, length, file))
            return length;
    if (fits(offset, lines.padded, file))
        return lines.padded;
    return std::nullopt;
}

DPXResult<DPXImageLayout> layoutAt(std::int64_t offset, const LineLengths& lines, const FileExtent& file)
{
    const auto length = lineLengthAt(static_cast<std::uint64_t>(offset), lines, file);
    if (!length)
        return DPXError::make(DPXError::Code::invalidFileSize);
    return DPXImageLayout{offset, static_cast<std::int64_t>(*length)};
}

// Whether the header points at `offset` by itself: the image element's own
// data offset names it, or the generic and industry-specific header lengths
// add up to it (the pixels follow the headers).
bool headerPointsAt(const DPXHeaderInfo& header, std::int64_t offset)
{
    return header.elementDataOffset == offset
        || (header.genericHeaderSize > 0 && header.genericHeaderSize + header.industryHeaderSize == offset);
}

}  // namespace

DPXResult<DPXHeaderInfo> DPXHeaderParser::parse(QByteArrayView bytes)
{
    if (bytes.size() < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    const char* data = bytes.data();
    const std::uint32_t magic = readBigEndian32(data + kMagicOffset);
    if (magic != kMagicBigEndian && magic != kMagicLittleEndian)
        return DPXError::make(DPXError::Code::invalidMagicNumber);
    const bool little = magic == kMagicLittleEndian;
    if (read16(data + kEncodingOffset, little) != 0)
        return DPXError::make(DPXError::Code::unsupportedEncoding);

    DPXHeaderInfo header;
    header.isLittleEndian = little;
    header.width = read32(data + kWidthOffset, little);
    header.height = read32(data + kHeightOffset, little);
    header.descriptor = static_cast<unsigned char>(data[kDescriptorOffset]);
    header.bitsPerSample = static_cast<unsigned char>(data[kBitSizeOffset]);
    header.packing = read16(data + kPackingOffset, little);
    header.statedDataOffset = definedOrZero(read32(data + kDataOffsetOffset, little));
    header.elementDataOffset = definedOrZero(read32(data + kElementDataOffsetOffset, little));
    header.genericHeaderSize = definedOrZero(read32(data + kGenericHeaderSizeOffset, little));
    header.industryHeaderSize = definedOrZero(read32(data + kIndustryHeaderSizeOffset, little));
    header.statedFileSize = definedOrZero(read32(data + kFileSizeOffset, little));
    return header;
}

DPXResult<DPXHeaderInfo> DPXHeaderParser::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DPXError::unreadable(file.errorString());
    const QByteArray head = file.read(kStandardHeaderSize);
    if (head.size() < kMinimumHeaderSize)
        return DPXError::make(DPXError::Code::invalidFileSize);
    return parse(head);
}

DPXResult<DPXImageLayout> DPXHeaderParser::locateImageData(const DPXHeaderInfo& header, std::int64_t fileSize)
{
    const std::uint64_t perPixel = sourceBytesPerPixel(header);
    if (perPixel == 0)
        return DPXError::make(DPXError::Code::unsupportedBitDepth, header.bitsPerSample);
    if (describesOtherComponents(header.descriptor))
        return DPXError::make(DPXError::Code::unsupportedDescriptor, header.descriptor);
    if (header.width <= 0 || header.height <= 0 || fileSize <= 0)
        return DPXError::make(DPXError::Code::invalidFileSize);
    // Sides come from 32-bit fields and a pixel takes at most 8 bytes, so a
    // line length fits in 64 bits; the picture's size is checked as it is
    // computed.
    LineLengths lines;
    lines.unpadded = static_cast<std::uint64_t>(header.width) * perPixel;
    lines.padded = (lines.unpadded + kLineAlignment - 1) / kLineAlignment * kLineAlignment;
    const FileExtent file{static_cast<std::uint64_t>(fileSize), static_cast<std::uint64_t>(header.statedFileSize),
                          static_cast<std::uint64_t>(header.height)};

    const std::int64_t stated = header.statedDataOffset;
    if (stated >= kStandardHeaderSize)
        return layoutAt(stated, lines, file);
    // Pixels never start inside the generic header: a smaller offset (0
    // when unset) means the standard's 2048.
    if (stated < kGenericHeaderSize)
        return layoutAt(kStandardHeaderSize, lines, file);

    // Between the generic header and 2048: writers that leave out the
    // industry-specific header put the pixels at the stated offset, others
    // state the generic header's end and put them at 2048. The header and
    // the file's length decide; an offset is read only when something
    // points at it and nothing at the other.
    const auto statedOffset = static_cast<std::uint64_t>(stated);
    const auto standardOffset = static_cast<std::uint64_t>(kStandardHeaderSize);
    const bool statedEnds = anyEndsWithFile(statedOffset, lines, file);
    const bool standardEnds = anyEndsWithFile(standardOffset, lines, file);
    const bool forStated = (statedEnds && !standardEnds) || headerPointsAt(header, stated);
    const bool forStandard = (standardEnds && !statedEnds) || headerPointsAt(header, kStandardHeaderSize);
    if (forStated && !forStandard)
        return layoutAt(stated, lines, file);
    if (forStandard && !forStated)
        return layoutAt(kStandardHeaderSize, lines, file);
    if (!lineLengthAt(statedOffset, lines, file))
        return DPXError::make(DPXError::Code::invalidFileSize);  // the picture fits from neither
    return DPXError::make(DPXError::Code::ambiguousDataOffset);
}

std::int64_t DPXHeaderParser::pictureEnd(const DPXHeaderInfo& header, const DPXImageLayout& layout,
                                         std::int64_t fileSize)
{
    // A layout was found, so the lines fit in the file and this cannot overflow.
    return std::min(fileSize, layout.dataOffset + layout.bytesPerLine * header.height);
}

DPXResult<DPXImageLayout> DPXHeaderParser::validatedLayout(const DPXHeaderInfo& header, QByteArrayView bytes,
                                                           std::int64_t fileSize)
{
    auto layout = locateImageData(header, fileSize);
    if (layout && (header.width > kMaximumSide || header.height > kMaximumSide))
        return DPXError::make(DPXError::Code::pixelBufferCreationFailed);
    if (layout && pictureEnd(header, *layout, fileSize) > bytes.size())
        return DPXError::make(DPXError::Code::invalidFileSize);
    return layout;
}

}  // namespace tv::media
