/*
 * Makes and reads the HAP test material. It can read a movie's video packets unchanged along with
 * its size and codec tag, or decode the movie through FFmpeg into tightly packed BGRA frames. It
 * also gives a plain reference decoder for scaled YCoCg blocks and assembles frame bytes from
 * sections, chunk tables and stored or Snappy-compressed chunks. The FFmpeg objects live in
 * unique_ptrs whose deleters call the matching free functions, so every early return releases
 * them. Random data comes from a seeded Mersenne Twister, so the same seed gives the same bytes on
 * every run.
 */
#include "HapTestMedia.h"

#include "support/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <snappy.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

namespace tv::test::hap {

namespace {

struct FormatCloser {
    // The FFmpeg free functions take a pointer to the pointer and null it. Each deleter passes the
    // address of its own copy, which leaves the unique_ptr's state alone.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleFreer>;

// Returns null when the file cannot be opened or its stream info cannot be read; in the second
// case the wrapper closes the input.
FormatContext open(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    FormatContext context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return nullptr;
    return context;
}

// Writes the low byte first. For example, 0x012345 with a count of 3 gives 45 23 01.
void appendLittleEndian(Bytes& out, std::uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::string fixturePath(const std::string& name)
{
    // Fixtures sit in the hap subfolder of the shared test fixture folder.
    return tv::test::fixtureFolder().toStdString() + "/hap/" + name;
}

std::optional<Movie> readMovie(const std::string& path)
{
    FormatContext context = open(path);
    if (!context)
        return std::nullopt;
    // Takes only the best video stream; packets from any other stream are dropped below.
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVCodecParameters* parameters = context->streams[index]->codecpar;
    Movie movie;
    movie.width = parameters->width;
    movie.height = parameters->height;
    const std::uint32_t tag = parameters->codec_tag;  // little-endian: first character lowest
    // FFmpeg keeps the tag's first character in the lowest byte, and this swap moves it to the
    // highest. For example, the bytes 'a','b','c','d' become 0x61626364.
    movie.codecTag = ((tag & 0xFF) << 24) | ((tag >> 8 & 0xFF) << 16) | ((tag >> 16 & 0xFF) << 8) | (tag >> 24);
    Packet packet(av_packet_alloc());
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == index)
            movie.frames.emplace_back(packet->data, packet->data + packet->size);
        // Unreferencing after each read lets the same packet be reused for the next frame.
        av_packet_unref(packet.get());
    }
    return movie;
}

// Returns an empty list when the file, stream or decoder cannot be opened. Decoding runs on one
// thread.
std::vector<Bytes> decodeWithFFmpeg(const std::string& path)
{
    std::vector<Bytes> frames;
    FormatContext context = open(path);
    if (!context)
        return frames;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return frames;
    const AVCodec* codec = avcodec_find_decoder(context->streams[index]->codecpar->codec_id);
    CodecContext decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), context->streams[index]->codecpar);
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return frames;
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    // Receives every frame the decoder has ready and converts each one to BGRA at the same size
    // with point sampling. Tight rows of width*4 bytes let pictures be compared byte for byte.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int width = frame->width;
            const int height = frame->height;
            ScaleContext scale(sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
                                              height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
            Bytes bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            std::uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int strides[4] = {width * 4, 0, 0, 0};
            sws_scale(scale.get(), frame->data, frame->linesize, 0, height, planes, strides);
            frames.push_back(std::move(bgra));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is skipped without draining.
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // Sending null puts the decoder into flush mode, and the last drain collects the frames it was
    // still holding.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

namespace {

// Widens 5-bit and 6-bit colour fields to 8 bits, with 0 mapping to 0 and the top value to 255.
// For example, (31*527+23)>>6 = 16360>>6 = 255.
int expand5(int v) { return (v * 527 + 23) >> 6; }
int expand6(int v) { return (v * 259 + 33) >> 6; }

// The eight values of an alpha or luma block, by the published rules.
std::array<int, 8> blockValues(const std::uint8_t* block)
{
    const int a0 = block[0];
    const int a1 = block[1];
    std::array<int, 8> values{a0, a1};
    // When a0 > a1 the six inner entries are interpolated in sevenths; otherwise the loop below
    // writes four fifths and then 0 and 255. For example, a0=200 and a1=100 give values[2] =
    // (1200+100+3)/7 = 186.
    for (int k = 1; k <= 6; ++k)
        values[k + 1] = a0 > a1 ? ((7 - k) * a0 + k * a1 + 3) / 7 : 0;
    if (a0 <= a1) {
        for (int k = 1; k <= 4; ++k)
            values[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    return values;
}

// The six bytes after the two endpoints hold sixteen 3-bit indices, with texel n at bits 3n to
// 3n+2.
int valueIndex(const std::uint8_t* block, int texel)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(block[2 + i]) << (8 * i);
    return int((bits >> (3 * texel)) & 7);
}

}  // namespace

// Each 16-byte block holds an alpha-style luma block followed by a colour block, whose red gives
// Co, green gives Cg and blue the scale.
Bytes referenceYCoCgDecode(const std::uint8_t* blocks, const std::uint8_t* alphaBlocks, int width, int height)
{
    Bytes pixels(std::size_t(width) * height * 4);
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    for (int blockY = 0; blockY < down; ++blockY) {
        for (int blockX = 0; blockX < across; ++blockX) {
            const std::size_t index = std::size_t(blockY) * across + blockX;
            const std::uint8_t* block = blocks + 16 * index;
            const std::uint8_t* alpha = alphaBlocks != nullptr ? alphaBlocks + 8 * index : nullptr;
            const std::array<int, 8> lumas = blockValues(block);
            const int c0 = block[8] | (block[9] << 8);
            const int c1 = block[10] | (block[11] << 8);
            const int r[2] = {expand5(c0 >> 11), expand5(c1 >> 11)};
            const int g[2] = {expand6((c0 >> 5) & 63), expand6((c1 >> 5) & 63)};
            const int b[2] = {expand5(c0 & 31), expand5(c1 & 31)};
            // The colour palette always uses the four-entry form with thirds, whatever the order
            // of c0 and c1.
            const int rs[4] = {r[0], r[1], (2 * r[0] + r[1] + 1) / 3, (r[0] + 2 * r[1] + 1) / 3};
            const int gs[4] = {g[0], g[1], (2 * g[0] + g[1] + 1) / 3, (g[0] + 2 * g[1] + 1) / 3};
            const int bs[4] = {b[0], b[1], (2 * b[0] + b[1] + 1) / 3, (b[0] + 2 * b[1] + 1) / 3};
            const std::uint32_t indices = block[12] | (block[13] << 8) | (block[14] << 16) | (std::uint32_t(block[15]) << 24);
            for (int n = 0; n < 16; ++n) {
                const int x = blockX * 4 + n % 4;
                const int y = blockY * 4 + n / 4;
                // Partial blocks on the right and bottom edges write only the pixels inside the
                // frame.
                if (x >= width || y >= height)
                    continue;
                const int entry = int((indices >> (2 * n)) & 3);
                // The scale runs from 1 (blue 0) to 255/8+1 = 32.875, and Co and Cg are centred on
                // 128 before being divided by it.
                const double scale = bs[entry] / 8.0 + 1.0;
                const double co = (rs[entry] - 128) / scale;
                const double cg = (gs[entry] - 128) / scale;
                const double luma = lumas[std::size_t(valueIndex(block, n))];
                // Clamps to 0..255 and then truncates, without rounding.
                auto channel = [](double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); };
                std::uint8_t* pixel = pixels.data() + (std::size_t(y) * width + x) * 4;
                // Pixels are written as B, G, R, A. Alpha is 255 when no alpha blocks are given.
                pixel[0] = channel(luma - co - cg);
                pixel[1] = channel(luma + cg);
                pixel[2] = channel(luma + co - cg);
                pixel[3] = alpha != nullptr ? std::uint8_t(blockValues(alpha)[std::size_t(valueIndex(alpha, n))]) : 255;
            }
        }
    }
    return pixels;
}

Bytes snappyCompress(const Bytes& data)
{
    std::string compressed;
    snappy::Compress(reinterpret_cast<const char*>(data.data()), data.size(), &compressed);
    return Bytes(compressed.begin(), compressed.end());
}

// The short form is a 3-byte length and then the type, and the long form is three zero bytes, the
// type and a 4-byte length. For example, type 0x03 with 8 bytes in short form gives 08 00 00 03.
Bytes sectionHeader(std::uint8_t type, std::uint32_t length, bool longForm)
{
    Bytes header;
    if (longForm) {
        appendLittleEndian(header, 0, 3);
        header.push_back(type);
        appendLittleEndian(header, length, 4);
    } else {
        appendLittleEndian(header, length, 3);
        header.push_back(type);
    }
    return header;
}

Bytes section(std::uint8_t type, const Bytes& payload, bool longForm)
{
    return concat({sectionHeader(type, static_cast<std::uint32_t>(payload.size()), longForm), payload});
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Chunk data is laid out in stored order, optionally reversed, while the tables list chunks by
// index with offsets into that data. Reversing therefore checks that readers follow the offsets.
// For example, reversed chunks of 3 and 5 bytes put chunk 1 at offset 0 and chunk 0 at offset 5.
Bytes complexPayload(const std::vector<Chunk>& chunks, const ComplexOptions& options)
{
    Bytes compressors;
    Bytes sizes;
    Bytes offsets;
    Bytes data;
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = options.reverseStoredOrder ? order.size() - 1 - i : i;
    std::vector<std::uint32_t> offsetOf(chunks.size());
    for (std::size_t i : order) {
        offsetOf[i] = static_cast<std::uint32_t>(data.size());
        data.insert(data.end(), chunks[i].stored.begin(), chunks[i].stored.end());
    }
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        compressors.push_back(chunks[i].compressor);
        appendLittleEndian(sizes, static_cast<std::uint32_t>(chunks[i].stored.size()), 4);
        appendLittleEndian(offsets, offsetOf[i], 4);
    }
    // The size table is always written; the compressor and offset tables only when asked for, so
    // incomplete tables can be produced.
    Bytes tables;
    if (options.withCompressorTable)
        tables = concat({tables, section(0x02, compressors, options.longHeaders)});
    tables = concat({tables, section(0x03, sizes, options.longHeaders)});
    if (options.withOffsetTable)
        tables = concat({tables, section(0x04, offsets, options.longHeaders)});
    return concat({section(0x01, tables, options.longHeaders), data});
}

std::vector<Chunk> splitIntoChunks(const Bytes& texture, int count, bool snappy)
{
    std::vector<Chunk> chunks;
    // The step rounds up, so chunks can number fewer than count. For example, 10 bytes in 3 gives
    // 4, 4, 2, and 9 bytes in 4 gives three chunks of 3. An empty texture gives no chunks.
    const std::size_t step = (texture.size() + static_cast<std::size_t>(count) - 1) / static_cast<std::size_t>(count);
    for (std::size_t start = 0; start < texture.size(); start += step) {
        const std::size_t end = std::min(texture.size(), start + step);
        Bytes part(texture.begin() + static_cast<std::ptrdiff_t>(start), texture.begin() + static_cast<std::ptrdiff_t>(end));
        chunks.push_back(snappy ? Chunk{snappyCompress(part), 0x0B} : Chunk{part, 0x0A});
    }
    return chunks;
}

Bytes randomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes out(count);
    for (auto& byte : out)
        byte = static_cast<std::uint8_t>(generator() & 0xFF);
    return out;
}

}  // namespace tv::test::hap
