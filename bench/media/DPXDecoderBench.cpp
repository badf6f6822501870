// DPX 10-bit decoding at 2K and 4K, to BGRA8 and to half float, against
// FFmpeg's dpx decoder followed by sws_scale (to BGRA, and to RGBA64 where
// FFmpeg has no half-float output). Both run here; the ratios are printed at
// the end (above 1: ours is faster).

#include "media/DPXDecoder.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using tv::media::DPXDecoder;

// Offset of the pixel data, written into the header at byte 4. The header fields lie below it and
// the rest of the header stays zero.
constexpr int kHeaderSize = 2048;

// Frame dimensions in pixels.
struct Size {
    int width;
    int height;
};
constexpr Size k2K{2048, 1080};
constexpr Size k4K{4096, 2160};

// A big-endian 10-bit RGB file, filled method A, with a varied picture.
const QByteArray& dpxFile(Size size)
{
    // Built files are cached by width, so 2K and 4K each get one file, made on first use and
    // returned by reference afterwards.
    static std::map<int, QByteArray> files;
    QByteArray& file = files[size.width];
    if (!file.isEmpty())
        return file;
    // Four bytes per pixel, each 32-bit word holding three 10-bit samples: 2048 x 1080 x 4 =
    // 8,847,360 bytes at 2K.
    const qsizetype dataSize = qsizetype(size.width) * size.height * 4;
    // FFmpeg wants zeroed padding after its input.
    file = QByteArray(kHeaderSize + dataSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    // truncate lowers the size without giving back the allocation, so the zeroed padding stays
    // past the end of the data.
    file.truncate(kHeaderSize + dataSize);
    // Writes v big-endian, top byte first, so 2048 becomes 00 00 08 00.
    auto put32 = [&file](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[offset + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    file.replace(0, 4, QByteArrayView("SDPX", 4));
    file.replace(8, 4, QByteArrayView("V2.0", 4));
    put32(4, kHeaderSize);
    put32(660, 0xFFFFFFFFu);  // not encrypted
    // Total file size including the header, counted after the truncate so the padding is left out.
    put32(16, std::uint32_t(file.size()));
    // Width and height go into the first image element's pixels-per-line and lines fields.
    put32(772, std::uint32_t(size.width));
    put32(776, std::uint32_t(size.height));
    file[800] = char(50);
    // Bit size of the element, matching the 10-bit samples written below.
    file[803] = char(10);
    file[805] = char(1);  // packing 1, big-endian 16-bit field
    // A fixed-seed linear congruential generator, so every run decodes the same picture.
    std::uint32_t seed = 12345;
    for (qsizetype i = 0; i < qsizetype(size.width) * size.height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Three 10-bit samples taken from overlapping windows of the state; each mask keeps a
        // value from 0 to 1023.
        const std::uint32_t r = (seed >> 8) & 0x3FF, g = (seed >> 14) & 0x3FF, b = (seed >> 20) & 0x3FF;
        // Packs R into bits 31-22, G into 21-12 and B into 11-2, leaving the low two bits zero.
        // For example, r = 1023 with g = b = 0 gives 0xFFC00000.
        put32(int(kHeaderSize + 4 * i), (r << 22) | (g << 12) | (b << 2));
    }
    return file;
}

// Decodes from the in-memory file on each iteration and gets a new buffer each time. A failure
// marks the run as an error and ends the loop.
void oursDecode(benchmark::State& state, Size size, DPXDecoder::TargetPixelFormat target)
{
    const QByteArray& file = dpxFile(size);
    for (auto _ : state) {
        auto buffer = DPXDecoder::decode(QByteArrayView(file), target);
        if (!buffer.ok()) {
            state.SkipWithError("decode failed");
            break;
        }
        // Keeps the decoded data observable so the decode is not optimised away.
        benchmark::DoNotOptimize((*buffer)->data());
    }
}

// Decoding into recycled buffers, as a sequence player with a pool does
// (FFmpeg's decoder recycles its frames through its own buffer pool).
void oursIntoPool(benchmark::State& state, Size size, DPXDecoder::TargetPixelFormat target)
{
    const QByteArray& file = dpxFile(size);
    // Two buffers in the decoder's output format for this target at 10 bits. Each decoded buffer
    // goes out of scope at the end of its iteration, before the next decode asks the pool again.
    auto pool = tv::media::PixelBufferPool::create(size.width, size.height,
                                                   DPXDecoder::outputFormat(target, 10), 2);
    for (auto _ : state) {
        auto buffer = DPXDecoder::decode(QByteArrayView(file), target, *pool);
        if (!buffer.ok()) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize((*buffer)->data());
    }
}

// Decoding a frame file by its path, as a sequence player does: the file is
// in the page cache after the first pass, so this is the cost of reading it
// beside the decode.
void oursFromFile(benchmark::State& state, Size size, DPXDecoder::TargetPixelFormat target)
{
    // Static, so the folder and its frame files last for the whole program and are shared by every
    // call.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("frame%1.dpx").arg(size.width));
    QFile file(path);
    // The frame file is written only when missing, so the first benchmark for a width creates it
    // and later ones reuse it. A failed open or a short write marks the run as an error.
    if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(dpxFile(size)) != dpxFile(size).size())) {
        state.SkipWithError("cannot write the frame file");
        return;
    }
    file.close();
    for (auto _ : state) {
        // Each iteration opens and reads the file by path, then decodes it.
        auto buffer = DPXDecoder::decode(path, target);
        if (!buffer.ok()) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize((*buffer)->data());
    }
}

// Deleters for unique_ptr. The FFmpeg free functions take a pointer to the pointer, so each is
// passed the address of its local copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// No-op free callback. The bytes stay owned by the cached QByteArray, so releasing the packet's
// reference must not free them.
void keepBytes(void*, std::uint8_t*) {}

void ffmpegDecode(benchmark::State& state, Size size, AVPixelFormat outputFormat)
{
    const QByteArray& file = dpxFile(size);
    // The context, frame and packet are all made before the check. A missing piece or a failed
    // open ends the benchmark as an error before any timing.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DPX);
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!codec || !context || !frame || !packet || avcodec_open2(context.get(), codec, nullptr) < 0) {
        state.SkipWithError("no FFmpeg dpx decoder");
        return;
    }
    // BGRA is 4 bytes per pixel; the RGBA64 target is four 16-bit channels, so 8 bytes.
    const int bytesPerPixel = outputFormat == AV_PIX_FMT_BGRA ? 4 : 8;
    // One output image reused by every iteration: at 2K BGRA, 2048 x 1080 x 4 = 8,847,360 bytes.
    std::vector<std::uint8_t> output(std::size_t(size.width) * size.height * bytesPerPixel);
    std::unique_ptr<SwsContext, SwsFree> scaler;
    for (auto _ : state) {
        // A reference to our bytes, so that FFmpeg does not copy the input.
        packet->buf = av_buffer_create(reinterpret_cast<std::uint8_t*>(const_cast<char*>(file.constData())),
                                       int(file.size()), &keepBytes, nullptr, AV_BUFFER_FLAG_READONLY);
        // The packet points at the whole file, header included.
        packet->data = packet->buf->data;
        packet->size = int(file.size());
        // One packet goes in and one frame comes out, since each DPX file decodes to a single
        // frame.
        if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) {
            state.SkipWithError("FFmpeg decode failed");
            break;
        }
        // Drops the packet's reference so the packet can be refilled on the next iteration; the
        // no-op callback leaves the bytes in place.
        av_packet_unref(packet.get());
        // sws_getCachedContext returns the context passed in when the parameters match, so only
        // the first iteration builds one. release hands the old context over and reset takes back
        // whatever is returned. The sizes match and SWS_POINT is chosen, so this is a format
        // conversion with no resampling.
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                          size.width, size.height, outputFormat, SWS_POINT, nullptr, nullptr,
                                          nullptr));
        std::uint8_t* planes[1] = {output.data()};
        // Rows are packed with no gap: width times bytes per pixel.
        const int strides[1] = {size.width * bytesPerPixel};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        benchmark::DoNotOptimize(output.data());
        // Returns the frame's buffers to the decoder before the next packet is sent.
        av_frame_unref(frame.get());
    }
}

// Mean real time per iteration of every benchmark, for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Records only per-iteration rows without errors, keyed by full benchmark name, before
    // printing them.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    using Target = DPXDecoder::TargetPixelFormat;
    struct Case {
        const char* name;
        Size size;
    };
    // Each size gets seven benchmarks: four to BGRA8 and three to half float, with no file-based
    // case for half float.
    const Case sizes[] = {{"2K", k2K}, {"4K", k4K}};
    for (const Case& c : sizes) {
        const std::string n = c.name;
        benchmark::RegisterBenchmark(("DPX10_" + n + "_BGRA8/ours").c_str(), oursDecode, c.size, Target::bgra8)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_BGRA8/oursPooled").c_str(), oursIntoPool, c.size,
                                     Target::bgra8)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_BGRA8/oursFromFile").c_str(), oursFromFile, c.size,
                                     Target::bgra8)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_BGRA8/ffmpeg").c_str(), ffmpegDecode, c.size, AV_PIX_FMT_BGRA)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_Half/ours").c_str(), oursDecode, c.size, Target::rgba16Float)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_Half/oursPooled").c_str(), oursIntoPool, c.size,
                                     Target::rgba16Float)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DPX10_" + n + "_Half/ffmpegRGBA64").c_str(), ffmpegDecode, c.size,
                                     AV_PIX_FMT_RGBA64LE)->Unit(benchmark::kMillisecond);
    }
    // Only FFmpeg errors are logged, which keeps its warnings out of the output.
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    for (const Case& c : sizes) {  // build the inputs outside the timings
        (void)dpxFile(c.size);
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nFFmpeg time / our time (above 1: ours is faster)\n");
    for (const Case& c : sizes) {
        for (const char* kind : {"BGRA8", "Half"}) {
            const std::string prefix = std::string("DPX10_") + c.name + "_" + kind + "/";
            // BGRA8 cases are compared with the FFmpeg BGRA run and half-float cases with the
            // RGBA64 run.
            const std::string reference = prefix + (std::string(kind) == "BGRA8" ? "ffmpeg" : "ffmpegRGBA64");
            for (const char* ours : {"ours", "oursPooled", "oursFromFile"}) {
                const auto a = reporter.times.find(prefix + ours);
                const auto b = reporter.times.find(reference);
                // A pair missing from the results prints nothing, for example half float's
                // oursFromFile or runs filtered out on the command line. The ratio is FFmpeg time
                // over ours, so 12 ms against 4 ms prints 3.00x.
                if (a != reporter.times.end() && b != reporter.times.end() && a->second > 0)
                    std::printf("  %-28s %.2fx\n", (prefix + ours).c_str(), b->second / a->second);
            }
        }
    }
    return 0;
}
