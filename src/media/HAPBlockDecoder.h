#pragma once
// HAPBlockDecoder: the CPU decoders of the block-compressed textures inside
// HAP frames (DXT1/BC1, DXT5/BC3, HAP Q's scaled YCoCg, BC4, BC7), writing
// 32-bit BGRA pixels (bytes B, G, R, A) straight into a pixel buffer.
//
// Blocks run left to right, block rows top to bottom; a w x h image has
// ceil(w / 4) x ceil(h / 4) blocks. Texels outside the image are dropped.
// Decoding stops at the first block the source does not hold in full: what
// was written stays, the rest of the destination is not touched. Nothing
// fails. Stateless; any thread; distinct block-row ranges of one image may be
// decoded on different threads at once.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tv::media {

class HAPBlockDecoder {
public:
    HAPBlockDecoder() = delete;

    enum class Format {
        dxt1,        // 8 bytes per block
        dxt5,        // 16 bytes per block
        scaledYCoCg, // 16 bytes per block, optional BC4 alpha blocks alongside
        bc4,         // 8 bytes per block, written as grey with equal alpha
        bc7,         // 16 bytes per block
    };

    // Where the pixels go: bytesPerRow bytes per row, width x height pixels.
    struct Destination {
        std::uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        std::size_t bytesPerRow = 0;
    };

    [[nodiscard]] static constexpr std::size_t bytesPerBlock(Format format)
    {
        return format == Format::dxt1 || format == Format::bc4 ? 8 : 16;
    }
    [[nodiscard]] static constexpr int blocksAcross(int width) { return width > 0 ? (width + 3) / 4 : 0; }
    [[nodiscard]] static constexpr int blocksDown(int height) { return height > 0 ? (height + 3) / 4 : 0; }

    static void decodeDXT1(const std::uint8_t* source, std::size_t count, std::uint8_t* destination, int width,
                           int height, std::size_t bytesPerRow);
    static void decodeDXT5(const std::uint8_t* source, std::size_t count, std::uint8_t* destination, int width,
                           int height, std::size_t bytesPerRow);
    // `alpha`, when given, holds one 8-byte BC4 block per colour block; the
    // caller makes sure it holds them all. Without it the image is opaque.
    static void decodeYCoCgDXT5(const std::uint8_t* source, std::size_t count, std::uint8_t* destination, int width,
                                int height, std::size_t bytesPerRow, const std::uint8_t* alpha);
    static void decodeBC4Alpha(const std::uint8_t* source, std::size_t count, std::uint8_t* destination, int width,
                               int height, std::size_t bytesPerRow);
    static void decodeBC7(const std::uint8_t* source, std::size_t count, std::uint8_t* destination, int width,
                          int height, std::size_t bytesPerRow);

    // One BC7 block into 16 words B | G << 8 | R << 16 | A << 24, texel order.
    static void decodeBC7Block(const std::uint8_t* block, std::array<std::uint32_t, 16>& texels);

    // Decodes block rows [firstBlockRow, endBlockRow) only; the blocks the
    // source does not hold are skipped as in the whole-image calls.
    static void decodeBlockRows(Format format, const std::uint8_t* source, std::size_t count,
                                const std::uint8_t* alpha, const Destination& destination, int firstBlockRow,
                                int endBlockRow);

    // HAP Q blocks become pixels in whole numbers a block at a time, or with
    // SSSE3 byte shuffles where the processor has them. Both paths write the
    // same bytes; decodeBlockRows takes the faster one the processor runs.
    enum class YCoCgPath { portable, ssse3 };
    [[nodiscard]] static bool runs(YCoCgPath path);
    // decodeBlockRows for scaledYCoCg on `path`, which the processor must run.
    static void decodeYCoCgBlockRows(YCoCgPath path, const std::uint8_t* source, std::size_t count,
                                     const std::uint8_t* alpha, const Destination& destination, int firstBlockRow,
                                     int endBlockRow);
};

}  // namespace tv::media
