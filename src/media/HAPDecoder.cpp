#include "media/HAPDecoder.h"

#include "media/FrameBus.h"
#include "media/HAPBlockDecoder.h"
#include "media/HAPGpuRenderer.h"
#include "media/HAPGpuRoute.h"
#include "media/ParallelFor.h"
#include "media/SnappyDecompressor.h"
#include "platform/GpuDevice.h"

#include <QThreadPool>

extern "C" {
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace tv::media {

namespace {

constexpr std::uint8_t kCompressionSnappy = 0xB;
constexpr std::uint8_t kCompressionComplex = 0xC;
constexpr std::uint8_t kMultipleImagesSection = 0x0D;

constexpr std::uint8_t kFormatAlphaOnlyBC4 = 0x1;
constexpr std::uint8_t kFormatDXT1 = 0xB;
constexpr std::uint8_t kFormatBC7 = 0xC;
constexpr std::uint8_t kFormatDXT5 = 0xE;
constexpr std::uint8_t kFormatScaledYCoCg = 0xF;

constexpr std::uint8_t kChunkCompressorTable = 0x02;
constexpr std::uint8_t kChunkSizeTable = 0x03;
constexpr std::uint8_t kChunkOffsetTable = 0x04;
constexpr std::uint8_t kChunkSnappy = 0x0B;

constexpr std::size_t kSectionHeaderLength = 4;
constexpr std::size_t kLongSectionHeaderLength = 8;
constexpr int kDefaultThreadCap = 8;
// Block rows below which a band is not worth a hand-off.
constexpr int kMinimumBlockRowsPerBand = 8;
constexpr int kBandsPerThread = 4;

std::uint32_t load24(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
           | (static_cast<std::uint32_t>(bytes[2]) << 16);
}

std::uint32_t load32HAPDecoder(const std::uint8_t* bytes)
{
    return load24(bytes) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::vector<std::uint32_t> readTable(const std::uint8_t* bytes, std::size_t length)
{
    std::vector<std::uint32_t> values(length / 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = load32HAPDecoder(bytes + 4 * i);
    return values;
}

// Grows `storage` to hold `length` bytes. Bytes kept from an earlier frame
// are not cleared here: every writer clears what it does not produce.
void reserveBytes(std::vector<std::uint8_t>& storage, std::size_t length)
{
    if (storage.size() < length)
        storage.resize(length);
}

HAPError hapFailure(HAPError::Code code)
{
    return HAPError::make(code);
}

HAPBlockDecoder::Format blockHAPDecoderFormat(HAPCodecType kind)
{
    switch (kind) {
    case HAPCodecType::hap1: return HAPBlockDecoder::Format::dxt1;
    case HAPCodecType::hapAlpha: return HAPBlockDecoder::Format::dxt5;
    case HAPCodecType::hapQ:
    case HAPCodecType::hapQAlpha: return HAPBlockDecoder::Format::scaledYCoCg;
    case HAPCodecType::hapAlphaOnly: return HAPBlockDecoder::Format::bc4;
    case HAPCodecType::hap7: return HAPBlockDecoder::Format::bc7;
    }
    return HAPBlockDecoder::Format::dxt1;
}

std::size_t blockCount(int width, int height)
{
    return static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width))
           * static_cast<std::size_t>(HAPBlockDecoder::blocksDown(height));
}

// Clears the pixels of blocks [firstBlock, end): texture data that ends early
// must not leave a pooled buffer showing an earlier frame.
void clearFromBlock(PixelBuffer& output, std::size_t firstBlock)
{
    const int width = output.width();
    const int height = output.height();
    const auto across = static_cast<std::size_t>(HAPBlockDecoder::blocksAcross(width));
    if (firstBlock >= blockCount(width, height))
        return;
    int y = static_cast<int>(firstBlock / across) * 4;
    const int firstColumn = static_cast<int>(firstBlock % across) * 4;
    if (firstColumn > 0) {
        const int rowEnd = std::min(y + 4, height);
        for (; y < rowEnd; ++y)
            std::memset(output.row(y) + static_cast<std::size_t>(firstColumn) * 4, 0,
                        static_cast<std::size_t>(width - firstColumn) * 4);
    }
    for (; y < height; ++y)
        std::memset(output.row(y), 0, static_cast<std::size_t>(width) * 4);
}

}  // namespace

// The texture bytes of one frame as the block decoders take them. `data`
// points into the frame (plain sections) or into the thread's scratch.
struct HAPDecoder::Texture {
    HAPCodecType kind = HAPCodecType::hap1;
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    const std::uint8_t* alpha = nullptr;  // hapQAlpha only: full BC4 alpha blocks
    std::size_t alphaCount = 0;
};

// Decompressed texture bytes, kept per thread from frame to frame so that
// steady playback does not allocate.
struct HAPDecoder::Scratch {
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> alpha;
};

std::size_t HAPDecoder::PoolKeyHash::operator()(const PoolKey& key) const
{
    const std::size_t first = std::hash<std::int64_t>()(key.width);
    return first ^ (std::hash<std::int64_t>()(key.height) + 0x9E3779B97F4A7C15ull + (first << 6) + (first >> 2));
}

HAPDecoder::HAPDecoder() : HAPDecoder(Options{}) {}

HAPDecoder::HAPDecoder(Options options)
    : maximumThreads_(options.maximumThreads > 0
                          ? options.maximumThreads
                          : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kDefaultThreadCap)),
      gpuRoute_(std::move(options.gpuRoute))
{
    if (maximumThreads_ > 1) {
        workers_ = std::make_unique<QThreadPool>();
        workers_->setMaxThreadCount(maximumThreads_ - 1);
    }
}

HAPDecoder::~HAPDecoder()
{
    if (workers_)
        workers_->waitForDone();
}

namespace {

// The GPU route pays off only on a real GPU: on a CPU rasteriser it decodes
// the same blocks in emulation and adds an upload and a read-back.
std::shared_ptr<HAPGpuRoute> sharedGpuRoute(FrameBus& bus)
{
    if (!bus.device() || bus.device()->isSoftwareRenderer())
        return nullptr;
    return HAPGpuRenderer::create(bus);
}

}  // namespace

HAPDecoder& HAPDecoder::shared()
{
    // The bus first, outside this static's guard: making it may wait for
    // the GUI thread, which must not find the guard held meanwhile.
    FrameBus& bus = FrameBus::shared();
    static HAPDecoder instance(Options{0, sharedGpuRoute(bus)});
    return instance;
}

int HAPDecoder::helperThreads() const
{
    return maximumThreads_ - 1;
}

HAPDecoder::SectionHeader HAPDecoder::parseSectionHeader(const std::uint8_t* bytes, std::size_t count)
{
    SectionHeader header;
    header.type = bytes[3];
    header.length = load24(bytes);
    if (header.length == 0) {
        if (count >= kLongSectionHeaderLength) {
            header.length = load32HAPDecoder(bytes + 4);
            header.headerLength = kLongSectionHeaderLength;
        } else {
            header.length = count - kSectionHeaderLength;
        }
    }
    return header;
}

HAPCodecType HAPDecoder::effectiveCodec(std::uint8_t textureFormat, HAPCodecType codec)
{
    switch (textureFormat) {
    case kFormatAlphaOnlyBC4: return HAPCodecType::hapAlphaOnly;
    case kFormatDXT1: return HAPCodecType::hap1;
    case kFormatBC7: return HAPCodecType::hap7;
    case kFormatDXT5: return HAPCodecType::hapAlpha;
    case kFormatScaledYCoCg: return codec == HAPCodecType::hapQAlpha ? HAPCodecType::hapQAlpha : HAPCodecType::hapQ;
    default: return codec;
    }
}

std::size_t HAPDecoder::expectedTextureSize(HAPCodecType kind, int width, int height)
{
    const std::size_t blocks = blockCount(width, height);
    if (kind == HAPCodecType::hapQAlpha)
        return blocks * 24;
    return blocks * HAPBlockDecoder::bytesPerBlock(blockHAPDecoderFormat(kind));
}

// --- pools ---------------------------------------------------------------

std::shared_ptr<PixelBufferPool> HAPDecoder::pool(int width, int height)
{
    const PoolKey key{width, height};
    auto touch = [this](const PoolKey& used) {
        poolLRUKeys_.remove(used);
        poolLRUKeys_.push_back(used);
    };
    {
        std::lock_guard lock(pixelBufferPoolLock_);
        if (auto found = pixelBufferPools_.find(key); found != pixelBufferPools_.end()) {
            touch(key);
            return found->second;
        }
    }
    auto created = PixelBufferPool::create(width, height, PixelFormat::bgra8, kPoolMinimumBuffers);
    if (!created)
        return nullptr;
    std::shared_ptr<PixelBufferPool> evicted;  // released after the lock
    std::lock_guard lock(pixelBufferPoolLock_);
    if (auto found = pixelBufferPools_.find(key); found != pixelBufferPools_.end()) {
        touch(key);
        return found->second;
    }
    if (poolLRUKeys_.size() >= static_cast<std::size_t>(kMaxPoolCapacity)) {
        const PoolKey oldest = poolLRUKeys_.front();
        poolLRUKeys_.pop_front();
        if (auto victim = pixelBufferPools_.find(oldest); victim != pixelBufferPools_.end()) {
            evicted = std::move(victim->second);
            pixelBufferPools_.erase(victim);
        }
    }
    pixelBufferPools_.emplace(key, created);
    poolLRUKeys_.push_back(key);
    return created;
}

std::shared_ptr<PixelBuffer> HAPDecoder::pixelBuffer(int width, int height)
{
    if (auto sized = pool(width, height))
        if (auto buffer = sized->acquire())
            return buffer;
    return PixelBuffer::create(width, height, PixelFormat::bgra8);
}

// --- sections ------------------------------------------------------------

HAPResult<std::size_t> HAPDecoder::decodeSection(std::uint8_t compression, const std::uint8_t* payload,
                                                 std::size_t length, std::size_t maximumLength,
                                                 std::vector<std::uint8_t>& storage, Texture& texture)
{
    if (compression == kCompressionComplex) {
        auto produced = decodeComplexInto(payload, length, maximumLength, storage);
        if (!produced)
            return produced.error();
        if (*produced == 0)
            return hapFailure(HAPError::Code::decompressionFailed);
        texture.data = storage.data();
        texture.count = *produced;
        return *produced;
    }
    if (compression == kCompressionSnappy) {
        auto preamble = SnappyDecompressor::readVarint(payload, length);
        if (!preamble)
            return preamble.error();
        // A preamble may declare up to 32 GiB; nothing is allocated for more
        // than a whole frame's texture.
        if (preamble->value == 0 || preamble->value > maximumLength)
            return hapFailure(HAPError::Code::decompressionFailed);
        const auto declared = static_cast<std::size_t>(preamble->value);
        reserveBytes(storage, declared);
        auto written = SnappyDecompressor::decompressRaw(payload, length, storage.data(), declared);
        if (!written)
            return written.error();
        if (*written < declared)
            std::memset(storage.data() + *written, 0, declared - *written);
        texture.data = storage.data();
        texture.count = declared;
        return declared;
    }
    texture.data = payload;
    texture.count = length;
    return length;
}

HAPResult<std::vector<std::uint8_t>> HAPDecoder::decodeComplexPayload(const std::uint8_t* payload,
                                                                      std::size_t length, std::size_t maximumLength)
{
    std::vector<std::uint8_t> output;
    auto produced = decodeComplexInto(payload, length, maximumLength, output);
    if (!produced)
        return produced.error();
    output.resize(*produced);
    return output;
}

HAPResult<std::size_t> HAPDecoder::decodeComplexInto(const std::uint8_t* payload, std::size_t length,
                                                     std::size_t maximumLength, std::vector<std::uint8_t>& output)
{
    // Too short for the decode-instructions container: nothing to decode.
    if (length < kSectionHeaderLength)
        return std::size_t{0};
    const SectionHeader container = parseSectionHeader(payload, length);
    const std::size_t containerStart = container.headerLength;
    const std::size_t containerEnd =
        containerStart + static_cast<std::size_t>(std::min<std::uint64_t>(container.length, length - containerStart));
    const std::size_t chunkDataStart = containerEnd;

    const std::uint8_t* compressors = nullptr;
    std::size_t compressorCount = 0;
    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> offsets;
    for (std::size_t position = containerStart; containerEnd - position >= kSectionHeaderLength;) {
        const std::size_t remaining = containerEnd - position;
        const SectionHeader table = parseSectionHeader(payload + position, remaining);
        const bool isTable = table.type == kChunkCompressorTable || table.type == kChunkSizeTable
                             || table.type == kChunkOffsetTable;
        // A table that claims more than the container holds makes the whole
        // frame unreadable: nothing is decoded from it.
        if (isTable && table.length > remaining - table.headerLength)
            return std::size_t{0};
        const auto tableLength = static_cast<std::size_t>(table.length);
        const std::uint8_t* body = payload + position + table.headerLength;
        if (table.type == kChunkCompressorTable) {
            compressors = body;
            compressorCount = tableLength;
        } else if (table.type == kChunkSizeTable) {
            sizes = readTable(body, tableLength);
        } else if (table.type == kChunkOffsetTable) {
            offsets = readTable(body, tableLength);
        } else {
            break;
        }
        position += table.headerLength + tableLength;
    }

    if (sizes.empty()) {
        // The chunk data is one Snappy stream.
        const std::uint8_t* stream = payload + chunkDataStart;
        const std::size_t streamLength = length - chunkDataStart;
        auto preamble = SnappyDecompressor::readVarint(stream, streamLength);
        if (!preamble)
            return preamble.error();
        if (preamble->value > maximumLength)
            return hapFailure(HAPError::Code::decompressionFailed);
        const auto declared = static_cast<std::size_t>(preamble->value);
        if (declared == 0)
            return std::size_t{0};
        reserveBytes(output, declared);
        auto written = SnappyDecompressor::decompressRaw(stream, streamLength, output.data(), declared);
        if (!written)
            return written.error();
        std::memset(output.data() + *written, 0, declared - *written);
        return declared;
    }

    // Plan every chunk first (where its bytes are, where its output goes),
    // then decode the planned chunks, in parallel when there are several.
    struct Chunk {
        std::size_t start = 0;
        std::size_t size = 0;
        bool snappy = true;
        std::size_t outputOffset = 0;
        std::size_t outputLength = 0;
    };
    std::vector<Chunk> chunks;
    chunks.reserve(std::min<std::size_t>(sizes.size(), length / kSectionHeaderLength + 1));
    std::optional<HAPError> planFailure;
    std::uint64_t total = 0;
    std::uint64_t previousEnd = chunkDataStart;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint64_t start = i < offsets.size() ? chunkDataStart + std::uint64_t{offsets[i]} : previousEnd;
        const std::uint64_t end = start + sizes[i];
        if (end > length)
            break;
        Chunk chunk;
        chunk.start = static_cast<std::size_t>(start);
        chunk.size = sizes[i];
        chunk.snappy = i < compressorCount ? compressors[i] == kChunkSnappy : true;
        std::uint64_t produced = chunk.size;
        if (chunk.snappy) {
            auto preamble = SnappyDecompressor::readVarint(payload + chunk.start, chunk.size);
            if (!preamble) {
                planFailure = preamble.error();
                break;
            }
            produced = preamble->value;
        }
        if (produced > maximumLength - total) {
            planFailure = hapFailure(HAPError::Code::decompressionFailed);
            break;
        }
        chunk.outputOffset = static_cast<std::size_t>(total);
        chunk.outputLength = static_cast<std::size_t>(produced);
        total += produced;
        chunks.push_back(chunk);
        previousEnd = end;
    }

    reserveBytes(output, static_cast<std::size_t>(total));
    std::vector<std::optional<HAPError>> failures(chunks.size());
    auto decodeChunk = [&](int index) {
        const Chunk& chunk = chunks[static_cast<std::size_t>(index)];
        std::uint8_t* destination = output.data() + chunk.outputOffset;
        if (!chunk.snappy) {
            if (chunk.size > 0)
                std::memcpy(destination, payload + chunk.start, chunk.size);
            return;
        }
        auto written = SnappyDecompressor::decompressRaw(payload + chunk.start, chunk.size, destination,
                                                         chunk.outputLength);
        if (!written) {
            failures[static_cast<std::size_t>(index)] = written.error();
            return;
        }
        if (*written < chunk.outputLength)
            std::memset(destination + *written, 0, chunk.outputLength - *written);
    };
    parallelFor(workers_.get(), helperThreads(), static_cast<int>(chunks.size()), decodeChunk);
    for (const auto& chunkFailure : failures)
        if (chunkFailure)
            return *chunkFailure;
    if (planFailure)
        return *planFailure;
    return static_cast<std::size_t>(total);
}

HAPResult<bool> HAPDecoder::decodeMultipleImages(const std::uint8_t* payload, std::size_t length, HAPCodecType codec,
                                                 int width, int height, Scratch& scratch, Texture& texture)
{
    struct Image {
        std::uint8_t type = 0;
        const std::uint8_t* body = nullptr;
        std::size_t length = 0;
    };
    std::optional<Image> colour;
    std::optional<Image> alpha;
    std::optional<Image> other;
    for (std::size_t position = 0; length - position >= kSectionHeaderLength;) {
        const std::size_t remaining = length - position;
        const SectionHeader header = parseSectionHeader(payload + position, remaining);
        const auto imageLength =
            static_cast<std::size_t>(std::min<std::uint64_t>(header.length, remaining - header.headerLength));
        const Image image{header.type, payload + position + header.headerLength, imageLength};
        const std::uint8_t format = header.type & 0x0F;
        if (format == kFormatScaledYCoCg && !colour)
            colour = image;
        else if (format == kFormatAlphaOnlyBC4 && !alpha)
            alpha = image;
        else if (!other)
            other = image;
        position += header.headerLength + imageLength;
    }

    const std::size_t blocks = blockCount(width, height);
    if (colour) {
        texture.kind = alpha ? HAPCodecType::hapQAlpha : HAPCodecType::hapQ;
        auto colourBytes = decodeSection(colour->type >> 4, colour->body, colour->length, blocks * 16,
                                         scratch.colour, texture);
        if (!colourBytes)
            return colourBytes.error();
        if (alpha) {
            Texture alphaTexture;
            auto alphaBytes =
                decodeSection(alpha->type >> 4, alpha->body, alpha->length, blocks * 8, scratch.alpha, alphaTexture);
            if (!alphaBytes)
                return alphaBytes.error();
            if (alphaTexture.count >= blocks * 8) {
                texture.alpha = alphaTexture.data;
                texture.alphaCount = alphaTexture.count;
            }
        }
        return true;
    }
    const std::optional<Image> single = alpha ? alpha : other;
    if (!single)
        return hapFailure(HAPError::Code::decompressionFailed);
    texture.kind = effectiveCodec(single->type & 0x0F, codec);
    auto bytes = decodeSection(single->type >> 4, single->body, single->length,
                               expectedTextureSize(texture.kind, width, height), scratch.colour, texture);
    if (!bytes)
        return bytes.error();
    return true;
}

// --- frames --------------------------------------------------------------

HAPResult<std::shared_ptr<PixelBuffer>> HAPDecoder::decodeFrameData(const std::uint8_t* bytes, std::size_t count,
                                                                    HAPCodecType codec, int width, int height)
{
    if (bytes == nullptr || count < kSectionHeaderLength || width < 1 || height < 1)
        return hapFailure(HAPError::Code::invalidDataLength);
    const SectionHeader header = parseSectionHeader(bytes, count);
    const std::uint8_t* payload = bytes + header.headerLength;
    const auto payloadLength =
        static_cast<std::size_t>(std::min<std::uint64_t>(header.length, count - header.headerLength));

    std::shared_ptr<PixelBuffer> output = pixelBuffer(width, height);
    if (!output)
        return hapFailure(HAPError::Code::pixelBufferCreationFailed);

    thread_local Scratch scratch;
    Texture texture;
    if (header.type == kMultipleImagesSection) {
        auto decoded = decodeMultipleImages(payload, payloadLength, codec, width, height, scratch, texture);
        if (!decoded)
            return decoded.error();
    } else {
        texture.kind = effectiveCodec(header.type & 0x0F, codec);
        auto decoded = decodeSection(header.type >> 4, payload, payloadLength,
                                     expectedTextureSize(texture.kind, width, height), scratch.colour, texture);
        if (!decoded)
            return decoded.error();
        if (texture.kind == HAPCodecType::hapQAlpha) {
            // One run: every colour block, then every alpha block.
            const std::size_t colourBytes = blockCount(width, height) * 16;
            if (texture.count >= colourBytes + colourBytes / 2) {
                texture.alpha = texture.data + colourBytes;
                texture.alphaCount = texture.count - colourBytes;
            }
            texture.count = std::min(texture.count, colourBytes);
        }
    }

    if (gpuRoute_ && gpuRoute_->available()) {
        const HAPTextureView view{texture.kind, texture.data, texture.count, texture.alpha, texture.alphaCount,
                                  width, height};
        if (gpuRoute_->convert(view, *output)) {
            output->markModified();
            return output;
        }
    }
    convertOnCPU(texture, *output);
    return output;
}

void HAPDecoder::convertOnCPU(const Texture& texture, PixelBuffer& output)
{
    const HAPBlockDecoder::Format format = blockHAPDecoderFormat(texture.kind);
    const HAPBlockDecoder::Destination destination{output.data(), output.width(), output.height(),
                                                   output.bytesPerRow()};
    const int blockRows = HAPBlockDecoder::blocksDown(output.height());
    // Several bands per thread: a thread that starts late or runs on a busy
    // core takes fewer of them.
    const int bands = maximumThreads_ > 1
                          ? std::max(1, std::min(maximumThreads_ * kBandsPerThread, blockRows / kMinimumBlockRowsPerBand))
                          : 1;
    const std::uint8_t* alpha = texture.kind == HAPCodecType::hapQAlpha ? texture.alpha : nullptr;
    parallelFor(workers_.get(), std::min(helperThreads(), bands - 1), bands, [&](int band) {
        HAPBlockDecoder::decodeBlockRows(format, texture.data, texture.count, alpha, destination,
                                         blockRows * band / bands, blockRows * (band + 1) / bands);
    });
    const std::size_t decodedBlocks =
        std::min(blockCount(output.width(), output.height()), texture.count / HAPBlockDecoder::bytesPerBlock(format));
    clearFromBlock(output, decodedBlocks);
    output.markModified();
}

HAPResult<std::shared_ptr<PixelBuffer>> HAPDecoder::decodePacket(const AVPacket* packet, HAPCodecType codec,
                                                                 int width, int height)
{
    if (packet == nullptr || packet->data == nullptr)
        return hapFailure(HAPError::Code::emptyBlockBuffer);
    if (packet->size <= static_cast<int>(kSectionHeaderLength))
        return hapFailure(HAPError::Code::invalidDataLength);
    return decodeFrameData(packet->data, static_cast<std::size_t>(packet->size), codec, width, height);
}

HAPResult<std::shared_ptr<PixelBuffer>> HAPDecoder::decodeData(const QByteArray& data, HAPCodecType codec, int width,
                                                               int height)
{
    return decodeFrameData(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           static_cast<std::size_t>(data.size()), codec, width, height);
}

}  // namespace tv::media
