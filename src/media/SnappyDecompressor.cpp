/*
 * Decodes raw Snappy streams. readVarint takes the declared output length from the preamble.
 * decompressRaw walks the tag bytes that follow, copying literals from the input and
 * back-references from output already written. decompress sizes a zero-filled vector from the
 * preamble and runs decompressRaw into it. Each element is checked against the input count and the
 * declared length before it is written. Wide 8- and 16-byte stores are used only below a limit
 * that leaves 2 * kMaximumOvershoot bytes of room, and only when source and destination do not
 * overlap; everywhere else bytes are copied exactly.
 */
#include "media/SnappyDecompressor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tv::media {

namespace {

// Five 7-bit groups give the 35 bits that readVarint accepts.
constexpr int kMaximumVarintBytes = 5;
// The low two bits of each tag select the element: literal (0), copy with a 1-byte (1), 2-byte (2)
// or 4-byte (3, the final else) offset.
constexpr std::uint8_t kLiteral = 0;
constexpr std::uint8_t kCopy1ByteOffset = 1;
constexpr std::uint8_t kCopy2ByteOffset = 2;
// Literal lengths below this, minus one, sit in the tag itself; 60 to 63 mean 1 to 4 following
// bytes hold the length minus one.
constexpr unsigned kFirstExtendedLiteral = 60;

HAPError snappyFailure(const char* text)
{
    return HAPError::snappy(QString::fromLatin1(text));
}

HAPError invalidCopy(const char* prefix, std::uint64_t offset, const char* middle, std::size_t position)
{
    return HAPError::snappy(QString::fromLatin1(prefix) + QString::number(offset) + QString::fromLatin1(middle)
                            + QString::number(position));
}

inline std::uint32_t loadLittleEndian(const std::uint8_t* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// Loads before it stores, so overlapping ranges are safe.
inline void copy16(std::uint8_t* destination, const std::uint8_t* source)
{
    std::uint8_t block[16];
    std::memcpy(block, source, sizeof block);
    std::memcpy(destination, block, sizeof block);
}

inline void copy8(std::uint8_t* destination, const std::uint8_t* source)
{
    std::uint8_t block[8];
    std::memcpy(block, source, sizeof block);
    std::memcpy(destination, block, sizeof block);
}

// Repeats `length` bytes starting `offset` bytes back. The caller has checked
// that out + length + kMaximumOvershoot stays within the declared length.
inline void copyFast(std::uint8_t* out, std::size_t offset, std::size_t length)
{
    const std::uint8_t* from = out - offset;
    if (offset >= 16 && length <= 16) {
        copy16(out, from);
        return;
    }
    // Each pass copies the pattern once more and doubles the distance between out and from: offset
    // 3 goes 3, 6, 12. From then on, 8-byte blocks no longer read bytes that are still unwritten.
    if (offset < 8) {
        // Widen the repeating pattern until it spans 8 bytes; every 8-byte
        // store here starts below out + 8, so it ends before out + 16.
        std::ptrdiff_t remaining = static_cast<std::ptrdiff_t>(length);
        while (out - from < 8) {
            copy8(out, from);
            const std::ptrdiff_t step = out - from;
            remaining -= step;
            out += step;
        }
        for (; remaining > 0; remaining -= 8, out += 8, from += 8)
            copy8(out, from);
        return;
    }
    // With an offset of at least 8, each block's source ends at or before its destination starts,
    // and earlier blocks are stored first, so block-wise copying repeats overlapping data
    // correctly.
    for (std::size_t done = 0; done < length; done += 8)
        copy8(out + done, from + done);
}

inline void copySlow(std::uint8_t* out, std::size_t offset, std::size_t length)
{
    const std::uint8_t* from = out - offset;
    // Byte by byte, so an offset smaller than the length repeats the pattern: offset 1 fills the
    // run with one byte.
    for (std::size_t i = 0; i < length; ++i)
        out[i] = from[i];
}

}  // namespace

HAPResult<SnappyDecompressor::Varint> SnappyDecompressor::readVarint(const std::uint8_t* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    // Seven bits per byte, lowest first, high bit set on all but the last: 0xE8 0x07 gives 104 + 7
    // * 128 = 1000, length 2.
    for (int i = 0; i < kMaximumVarintBytes; ++i) {
        if (static_cast<std::size_t>(i) >= count)
            return snappyFailure("Unexpected end of stream while reading varint length");
        const std::uint8_t byte = bytes[i];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return Varint{value, static_cast<std::size_t>(i) + 1};
    }
    return snappyFailure("Varint length exceeds 35 bits");
}

HAPResult<std::size_t> SnappyDecompressor::decompressRaw(const std::uint8_t* source, std::size_t count,
                                                         std::uint8_t* destination, std::size_t capacity)
{
    auto preamble = readVarint(source, count);
    if (!preamble)
        return preamble.error();
    const std::uint64_t declared = preamble->value;
    // Checked before anything is written, so a too-small destination is left untouched.
    if (capacity < declared)
        return HAPError::snappy(QStringLiteral("Expected length %1 exceeds destination capacity %2")
                                    .arg(declared)
                                    .arg(static_cast<unsigned long long>(capacity)));
    const auto length = static_cast<std::size_t>(declared);
    std::size_t p = preamble->length;
    // A stream that is only a preamble, or declares length 0, returns 0 with nothing written.
    if (p >= count || length == 0)
        return std::size_t{0};

    const std::uint8_t* const in = source;
    std::uint8_t* const out = destination;
    const std::size_t n = count;
    std::size_t o = 0;
    // Positions below this limit may take the 16-byte fast paths without
    // writing past the declared length. The fast paths write ahead, so a
    // destination that overlaps the source (in-place decoding) takes the
    // exact byte paths throughout.
    const auto inBegin = reinterpret_cast<std::uintptr_t>(in);
    const auto outBegin = reinterpret_cast<std::uintptr_t>(out);
    // The address ranges of source and destination intersect, as in in-place decoding.
    const bool overlapping = inBegin < outBegin + length && outBegin < inBegin + n;
    // For example, a declared length of 100 gives a limit of 68; lengths of 32 or less, or
    // overlapping buffers, give 0, which no position is below.
    const std::size_t outFastLimit =
        !overlapping && length > 2 * kMaximumOvershoot ? length - 2 * kMaximumOvershoot : 0;

    while (p < n && o < length) {
        const std::uint8_t tag = in[p];
        const std::uint8_t kind = tag & 3;
        if (kind == kLiteral) {
            std::size_t literalLength = (tag >> 2) + 1u;
            std::size_t start = p + 1;
            // For example, tag 0xF0 has tag >> 2 = 60, so one extra byte follows; a value of 0xFF
            // there gives a literal of 256 bytes.
            if ((tag >> 2) >= kFirstExtendedLiteral) {
                const int extra = static_cast<int>((tag >> 2) - kFirstExtendedLiteral + 1);
                if (p + static_cast<std::size_t>(extra) >= n)
                    return snappyFailure("Truncated literal length");
                literalLength = static_cast<std::size_t>(loadLittleEndian(in + p + 1, extra)) + 1;
                start = p + 1 + static_cast<std::size_t>(extra);
            }
            // Both sides are checked: the literal must lie within the input and fit in the output
            // still to be produced.
            if (literalLength > n - start || literalLength > length - o)
                return snappyFailure("Literal read overflow");
            // copy16 stores 16 bytes even for a shorter literal; the bytes past it are overwritten
            // by later elements or lie within the margin below the declared length.
            if (literalLength <= 16 && n - start >= 16 && o < outFastLimit)
                copy16(out + o, in + start);
            else if (out + o != in + start)
                std::memmove(out + o, in + start, literalLength);
            o += literalLength;
            p = start + literalLength;
            continue;
        }

        std::size_t copyLength;
        std::uint64_t offset;
        if (kind == kCopy1ByteOffset) {
            if (p + 1 >= n)
                return snappyFailure("Truncated copy offset");
            copyLength = ((tag >> 2) & 7) + 4u;
            // The length takes tag bits 2 to 4 plus 4 (4 to 11); the offset has 11 bits, its top
            // three from tag bits 5 to 7. For example, tag 0x2D followed by 0x10 is a 7-byte copy
            // from offset 272.
            offset = (static_cast<std::uint64_t>(tag >> 5) << 8) | in[p + 1];
            // Offset 0, or one reaching before the start of the output, has no source bytes; the
            // length must also fit in what remains.
            if (offset == 0 || offset > o || copyLength > length - o)
                return invalidCopy("Invalid copy offset ", offset, " at destination position ", o);
            p += 2;
        } else if (kind == kCopy2ByteOffset) {
            if (p + 2 >= n)
                return snappyFailure("Truncated 2-byte copy offset");
            // Lengths of 1 to 64 come from the six tag bits; the offset is the next 16 bits,
            // little-endian.
            copyLength = (tag >> 2) + 1u;
            offset = loadLittleEndian(in + p + 1, 2);
            if (offset == 0 || offset > o || copyLength > length - o)
                return invalidCopy("Invalid 2-byte copy offset ", offset, " at dest ", o);
            p += 3;
        } else {
            if (p + 4 >= n)
                return snappyFailure("Truncated 4-byte copy offset");
            // Same length coding as the 2-byte form, with a 32-bit offset.
            copyLength = (tag >> 2) + 1u;
            offset = loadLittleEndian(in + p + 1, 4);
            if (offset == 0 || offset > o || copyLength > length - o)
                return invalidCopy("Invalid 4-byte copy offset ", offset, " at dest ", o);
            p += 5;
        }
        // The margin below the limit keeps every wide store of copyFast inside the declared
        // length.
        if (o + copyLength < outFastLimit)
            copyFast(out + o, static_cast<std::size_t>(offset), copyLength);
        else
            copySlow(out + o, static_cast<std::size_t>(offset), copyLength);
        o += copyLength;
    }

    // Zeroes the up to kMaximumOvershoot bytes behind a stream that ended early, covering what the
    // fast paths wrote ahead.
    if (o < length)
        std::memset(out + o, 0, std::min(kMaximumOvershoot, length - o));
    // May be less than the declared length when the input ran out first.
    return o;
}

HAPResult<std::vector<std::uint8_t>> SnappyDecompressor::decompress(const std::uint8_t* source, std::size_t count,
                                                                    std::size_t maximumLength)
{
    auto preamble = readVarint(source, count);
    if (!preamble)
        return preamble.error();
    // The preamble is checked against the caller's limit before any memory is taken.
    if (preamble->value > maximumLength)
        return HAPError::make(HAPError::Code::decompressionFailed);
    std::vector<std::uint8_t> output;
    try {
        // resize zero-fills, so bytes the stream never produces stay zero in the result.
        output.resize(static_cast<std::size_t>(preamble->value));
    } catch (const std::bad_alloc&) {
        return snappyFailure("Memory allocation failed");
    }
    auto written = decompressRaw(source, count, output.data(), output.size());
    if (!written)
        return written.error();
    // The whole declared length is returned, whatever count decompressRaw wrote.
    return output;
}

}  // namespace tv::media
