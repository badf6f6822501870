#pragma once
// Test helpers for the HAP decoder: reading the raw frames of the fixture
// movies with libavformat, decoding them with FFmpeg's own hap decoder as an
// oracle, and building HAP frames that ffmpeg cannot write (libsnappy
// compresses). Main thread of the tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::test::hap {

using Bytes = std::vector<std::uint8_t>;

struct Movie {
    int width = 0;
    int height = 0;
    std::uint32_t codecTag = 0;  // four-character code, first character in the top byte
    std::vector<Bytes> frames;   // undecoded sample bytes
};

// Path of a fixture file made by scripts/fixtures.d/hap.sh.
[[nodiscard]] std::string fixturePath(const std::string& name);

// The movie's first video stream, undecoded; nullopt when it cannot be read.
[[nodiscard]] std::optional<Movie> readMovie(const std::string& path);

// FFmpeg's own decoding of every frame, converted to BGRA with sws_scale:
// width x height x 4 bytes per frame, rows packed.
[[nodiscard]] std::vector<Bytes> decodeWithFFmpeg(const std::string& path);

[[nodiscard]] Bytes snappyCompress(const Bytes& data);

// A section header: 4 bytes, or 8 when `longForm` (24-bit length zero).
[[nodiscard]] Bytes sectionHeader(std::uint8_t type, std::uint32_t length, bool longForm = false);
[[nodiscard]] Bytes section(std::uint8_t type, const Bytes& payload, bool longForm = false);
[[nodiscard]] Bytes concat(std::initializer_list<Bytes> parts);

struct Chunk {
    Bytes stored;               // as it appears in the frame
    std::uint8_t compressor;    // 0x0A plain, 0x0B Snappy
};

struct ComplexOptions {
    bool withCompressorTable = true;
    bool withOffsetTable = false;
    bool reverseStoredOrder = false;  // with offsets: chunks stored last first
    bool longHeaders = false;
};

// Decode-instructions container with its tables, followed by the chunk data.
[[nodiscard]] Bytes complexPayload(const std::vector<Chunk>& chunks, const ComplexOptions& options = {});

// Splits `texture` into `count` chunks, each Snappy-compressed or stored.
[[nodiscard]] std::vector<Chunk> splitIntoChunks(const Bytes& texture, int count, bool snappy);

// HAP Q blocks (scaled YCoCg in DXT5 blocks, with BC4 alpha blocks or none)
// turned into BGRA by the format's defining formula, texel by texel in
// doubles: channels luma + Co - Cg, luma + Cg, luma - Co - Cg, each clamped
// to 0..255 and truncated. width x height x 4 bytes, rows packed.
[[nodiscard]] Bytes referenceYCoCgDecode(const std::uint8_t* blocks, const std::uint8_t* alphaBlocks, int width,
                                         int height);

// Random bytes from a fixed seed.
[[nodiscard]] Bytes randomBytes(std::size_t count, std::uint32_t seed);

}  // namespace tv::test::hap
