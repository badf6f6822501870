#pragma once
// HAPDecoder: turns one compressed HAP video frame (the bytes of one sample
// of a track whose codec is one of the HAPCodecType cases) into a BGRA8
// pixel buffer of the track's size. Texture data may be stored plainly,
// Snappy-compressed or split into chunks; HAP Q Alpha frames may carry their
// colour and alpha images in one multiple-images section. The blocks are
// converted by the GPU route when one is given and takes the frame, else by
// the CPU block decoders (chunks and block rows spread over a few threads).
// Output buffers come from pools kept per frame size (at most 16 sizes, the
// least recently used dropped).
//
// Threads: any; several threads may decode at once. The pools are guarded by
// an internal lock; everything else is per call. Each calling thread keeps
// one scratch area for decompressed textures, as large as the largest frame
// it has decoded, so that steady playback does not allocate. Never logs:
// failures are HAPError values.

#include "media/HAPCodecType.h"
#include "media/HAPError.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct AVPacket;
class QThreadPool;

namespace tv::media {

class HAPGpuRoute;

class HAPDecoder {
public:
    static constexpr int kMaxPoolCapacity = 16;
    static constexpr int kPoolMinimumBuffers = 4;

    struct Options {
        // Threads that decode one frame's chunks and block rows, the calling
        // thread included; 0 means one per hardware thread (at most 8).
        int maximumThreads = 0;
        // Optional; without it every frame takes the CPU route.
        std::shared_ptr<HAPGpuRoute> gpuRoute;
    };

    struct SectionHeader {
        std::uint64_t length = 0;     // as stated, before any cut to the bytes present
        std::uint8_t type = 0;        // high nibble compression, low nibble texture format
        std::size_t headerLength = 4; // 4 or 8
    };

    struct PoolKey {
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const PoolKey&, const PoolKey&) = default;
    };

    HAPDecoder();
    explicit HAPDecoder(Options options);
    ~HAPDecoder();
    HAPDecoder(const HAPDecoder&) = delete;
    HAPDecoder& operator=(const HAPDecoder&) = delete;

    // The process-wide decoder, made on first use, with the GPU route on the
    // frame bus's device when that is a real GPU (see HAPGpuRenderer).
    [[nodiscard]] static HAPDecoder& shared();

    [[nodiscard]] HAPResult<std::shared_ptr<PixelBuffer>> decodeFrameData(const std::uint8_t* bytes,
                                                                          std::size_t count, HAPCodecType codec,
                                                                          int width, int height);
    // A demuxed packet: no packet or no data fails with emptyBlockBuffer,
    // 4 bytes or fewer with invalidDataLength.
    [[nodiscard]] HAPResult<std::shared_ptr<PixelBuffer>> decodePacket(const AVPacket* packet, HAPCodecType codec,
                                                                       int width, int height);
    [[nodiscard]] HAPResult<std::shared_ptr<PixelBuffer>> decodeData(const QByteArray& data, HAPCodecType codec,
                                                                      int width, int height);

    // A BGRA8 buffer of that size, pooled when a pool can be had; nullptr when
    // none can be made.
    [[nodiscard]] std::shared_ptr<PixelBuffer> pixelBuffer(int width, int height);
    [[nodiscard]] std::shared_ptr<PixelBufferPool> pool(int width, int height);

    // `count` must be at least 4.
    [[nodiscard]] static SectionHeader parseSectionHeader(const std::uint8_t* bytes, std::size_t count);
    [[nodiscard]] static HAPCodecType effectiveCodec(std::uint8_t textureFormat, HAPCodecType codec);
    // The block bytes a whole frame of this kind needs (colour and alpha for
    // hapQAlpha).
    [[nodiscard]] static std::size_t expectedTextureSize(HAPCodecType kind, int width, int height);

    // The joined texture bytes of a chunked payload. Declared lengths beyond
    // `maximumLength` (per chunk and in total) fail with decompressionFailed.
    [[nodiscard]] HAPResult<std::vector<std::uint8_t>> decodeComplexPayload(const std::uint8_t* payload,
                                                                            std::size_t length,
                                                                            std::size_t maximumLength);

private:
    struct PoolKeyHash {
        std::size_t operator()(const PoolKey& key) const;
    };
    struct Texture;
    struct Scratch;

    [[nodiscard]] HAPResult<std::size_t> decodeSection(std::uint8_t compression, const std::uint8_t* payload,
                                                       std::size_t length, std::size_t maximumLength,
                                                       std::vector<std::uint8_t>& storage, Texture& texture);
    [[nodiscard]] HAPResult<std::size_t> decodeComplexInto(const std::uint8_t* payload, std::size_t length,
                                                           std::size_t maximumLength,
                                                           std::vector<std::uint8_t>& output);
    [[nodiscard]] HAPResult<bool> decodeMultipleImages(const std::uint8_t* payload, std::size_t length,
                                                       HAPCodecType codec, int width, int height, Scratch& scratch,
                                                       Texture& texture);
    void convertOnCPU(const Texture& texture, PixelBuffer& output);
    [[nodiscard]] int helperThreads() const;

    const int maximumThreads_;
    const std::shared_ptr<HAPGpuRoute> gpuRoute_;
    std::unique_ptr<QThreadPool> workers_;

    std::mutex pixelBufferPoolLock_;
    std::unordered_map<PoolKey, std::shared_ptr<PixelBufferPool>, PoolKeyHash> pixelBufferPools_;  // guarded
    std::list<PoolKey> poolLRUKeys_;  // guarded; least recently used first
};

}  // namespace tv::media
