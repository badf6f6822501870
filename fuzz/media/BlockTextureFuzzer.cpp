// libFuzzer target: block-compressed textures on their own, of every format
// and every size up to the pixel-buffer cap. The input starts with a format
// byte, the width and height (16 bits each, taken modulo the cap), a row
// padding byte and a band split byte; the rest is the block data (and, for
// scaled YCoCg with the alpha flag, its BC4 alpha blocks after the colour
// blocks). The destination holds exactly the rows the blocks can reach, so
// AddressSanitizer sees any write past them. Checked: nothing outside the
// held blocks is touched (row padding included), decoding in two bands
// equals decoding at once, each format's fixed channels hold, and every
// scaled YCoCg path the processor runs writes the same bytes.

#include "media/HAPBlockDecoder.h"
#include "media/PixelBuffer.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using tv::media::HAPBlockDecoder;
using Format = HAPBlockDecoder::Format;

constexpr std::array<Format, 5> kFormats = {Format::dxt1, Format::dxt5, Format::scaledYCoCg, Format::bc4,
                                            Format::bc7};
constexpr std::uint8_t kAlphaFlag = 0x80;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kBytesPerPixel = 4;
constexpr std::size_t kAlphaBlockSize = 8;

[[noreturn]] void finding(const char* what, int width, int height)
{
    std::fprintf(stderr, "block textures: %s (%d x %d)\n", what, width, height);
    std::abort();
}

struct Picture {
    HAPBlockDecoder::Destination destination;
    std::vector<std::uint8_t> bytes;
};

// Only the rows that `held` blocks reach, up to the last pixel of the last
// one: exactly what the decoder may write.
Picture makePicture(int width, int height, std::size_t bytesPerRow, std::size_t held)
{
    const auto across = static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width));
    const std::size_t blockRows = (held + across - 1) / across;
    const int rows = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(height), blockRows * 4));
    Picture picture;
    if (rows > 0)
        picture.bytes.assign((static_cast<std::size_t>(rows) - 1) * bytesPerRow
                                 + static_cast<std::size_t>(width) * kBytesPerPixel,
                             kUntouched);
    picture.bytes.shrink_to_fit();
    picture.destination = {picture.bytes.data(), width, height, bytesPerRow};
    return picture;
}

// Whether pixel (x, y) lies in a block that the source held.
bool isHeld(const HAPBlockDecoder::Destination& d, std::size_t x, std::size_t y, std::size_t held)
{
    const auto across = static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(d.width));
    return (y / 4) * across + x / 4 < held;
}

void checkUntouched(const Picture& picture, std::size_t held)
{
    const auto& d = picture.destination;
    for (std::size_t offset = 0; offset < picture.bytes.size(); ++offset) {
        const std::size_t y = offset / d.bytesPerRow;
        const std::size_t x = (offset % d.bytesPerRow) / kBytesPerPixel;
        const bool inPicture = x < static_cast<std::size_t>(d.width);
        if ((!inPicture || !isHeld(d, x, y, held)) && picture.bytes[offset] != kUntouched)
            finding("a byte outside the held blocks was written", d.width, d.height);
    }
}

void checkChannels(const Picture& picture, Format format, bool hasAlpha, std::size_t held)
{
    const auto& d = picture.destination;
    const bool opaque = format == Format::dxt1 || (format == Format::scaledYCoCg && !hasAlpha);
    for (std::size_t y = 0; y * d.bytesPerRow < picture.bytes.size(); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(d.width) && isHeld(d, x, y, held); ++x) {
            const std::uint8_t* p = picture.bytes.data() + y * d.bytesPerRow + x * kBytesPerPixel;
            if (opaque && p[3] != 255)
                finding("an opaque format wrote a transparent texel", d.width, d.height);
            if (format == Format::bc4 && (p[0] != p[1] || p[1] != p[2] || p[2] != p[3]))
                finding("BC4 wrote a texel that is not grey with equal alpha", d.width, d.height);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const std::uint8_t formatByte = input.byte();
    const Format format = kFormats[(formatByte & ~kAlphaFlag) % kFormats.size()];
    const int width = input.uint16() % tv::media::PixelBuffer::kMaximumSide + 1;
    const int height = input.uint16() % tv::media::PixelBuffer::kMaximumSide + 1;
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * kBytesPerPixel + input.byte();
    const std::uint8_t split = input.byte();
    const auto blocks = input.rest();

    // Scaled YCoCg with alpha: colour blocks, then one alpha block for each
    // colour block of the image, all present (the HAP decoder checks that).
    const std::size_t blockSize = HAPBlockDecoder::bytesPerBlock(format);
    const std::size_t imageBlocks = static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width))
                                    * static_cast<std::size_t>(HAPBlockDecoder::blocksDown(height));
    std::size_t colourBytes = blocks.size();
    const std::uint8_t* alpha = nullptr;
    if (format == Format::scaledYCoCg && (formatByte & kAlphaFlag) != 0) {
        if (blocks.size() < imageBlocks * kAlphaBlockSize)
            return 0;
        colourBytes = blocks.size() - imageBlocks * kAlphaBlockSize;
        alpha = blocks.data() + colourBytes;
    }
    const std::size_t held = std::min(colourBytes / blockSize, imageBlocks);

    Picture whole = makePicture(width, height, bytesPerRow, held);
    HAPBlockDecoder::decodeBlockRows(format, blocks.data(), colourBytes, alpha, whole.destination, 0,
                                     HAPBlockDecoder::blocksDown(height));
    checkUntouched(whole, held);
    checkChannels(whole, format, alpha != nullptr, held);

    // Two bands split anywhere from before the first block row to past the
    // last, with the outer bounds out of range, as a thread pool may ask.
    const int blockRows = HAPBlockDecoder::blocksDown(height);
    const int middle = static_cast<int>(split % (blockRows + 2)) - 1;
    Picture banded = makePicture(width, height, bytesPerRow, held);
    HAPBlockDecoder::decodeBlockRows(format, blocks.data(), colourBytes, alpha, banded.destination, middle,
                                     INT_MAX);
    HAPBlockDecoder::decodeBlockRows(format, blocks.data(), colourBytes, alpha, banded.destination, INT_MIN, middle);
    if (banded.bytes != whole.bytes)
        finding("decoding in two bands differs from decoding at once", width, height);

    if (format == Format::scaledYCoCg) {
        for (const auto path : {HAPBlockDecoder::YCoCgPath::portable, HAPBlockDecoder::YCoCgPath::ssse3}) {
            if (!HAPBlockDecoder::runs(path))
                continue;
            Picture onPath = makePicture(width, height, bytesPerRow, held);
            HAPBlockDecoder::decodeYCoCgBlockRows(path, blocks.data(), colourBytes, alpha, onPath.destination, 0,
                                                  blockRows);
            if (onPath.bytes != whole.bytes)
                finding("scaled YCoCg paths differ", width, height);
        }
    }
    return 0;
}
