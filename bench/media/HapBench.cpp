// HAP decoding against FFmpeg, and our Snappy decoder against libsnappy, on
// 1920x1080 frames made in this process with FFmpeg's hap encoder from a
// synthetic picture (gradients, shapes, noise). Both sides run here; the
// ratios printed at the end compare real times:
//   snappy: libsnappy time / our time (throughput ratio, aim >= 0.70)
//   hap:    our time / FFmpeg hap decode + sws_scale to BGRA (aim <= 1.00)
// FFmpeg decodes on one thread, as does our one-thread run; the multi-thread
// runs spread chunks and block rows over several threads.

#include "media/HAPDecoder.h"
#include "media/SnappyDecompressor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <snappy.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using tv::media::HAPCodecType;
using tv::media::HAPDecoder;
using tv::media::SnappyDecompressor;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// This is passed to the encoder's "chunks" option, which is where the "snappy4" in the sample
// names comes from.
constexpr int kChunks = 4;

using Bytes = std::vector<std::uint8_t>;

// These deleters let unique_ptr release FFmpeg objects whose free functions take a pointer to the
// pointer; each one passes the address of its own copy.
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using ScaleContext = std::unique_ptr<SwsContext, ScaleFreer>;

// A picture with smooth areas, hard edges and a noisy band, like a show frame.
Frame syntheticPicture()
{
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = kWidth;
    frame->height = kHeight;
    // With 64-byte alignment a row can be longer than 4 * width, so each row below is found
    // through linesize rather than by multiplying the width.
    av_frame_get_buffer(frame.get(), 64);
    // The generator starts from a fixed seed, so every run encodes the same picture and prints the
    // same sample sizes.
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double dx = x - kWidth * 0.6;
            const double dy = y - kHeight * 0.4;
            // The disc has a radius of 300 pixels and is centred at (1152, 432).
            const bool disc = dx * dx + dy * dy < 300.0 * 300.0;
            const bool band = y > 800 && y < 900;
            std::uint8_t* p = row + 4 * x;
            // Outside the disc the first channel is a horizontal ramp; for example, x = 960 gives
            // 960 * 255 / 1920 = 127.
            p[0] = static_cast<std::uint8_t>(disc ? 230 : x * 255 / kWidth);
            p[1] = static_cast<std::uint8_t>(disc ? 40 : y * 255 / kHeight);
            // Rows 801 to 899 take the top byte of the noise value; other rows follow a sine wave
            // that stays between 28 and 228.
            p[2] = static_cast<std::uint8_t>(band ? (noise >> 24) : 128 + 100 * std::sin(x * 0.01));
            // x % 56 is at most 55, so alpha stays between 200 and 255 and never wraps.
            p[3] = static_cast<std::uint8_t>(disc ? 255 : 200 + (x % 56));
        }
    }
    return frame;
}

// One frame encoded by FFmpeg's hap encoder ("hap", "hap_alpha", "hap_q").
Bytes encodeHap(const char* format)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("hap");
    CodecContext encoder(avcodec_alloc_context3(codec));
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_RGBA;
    encoder->time_base = {1, 25};
    // These options are set on priv_data, the encoder's private option object, before
    // avcodec_open2 reads them.
    av_opt_set(encoder->priv_data, "format", format, 0);
    av_opt_set(encoder->priv_data, "compressor", "snappy", 0);
    av_opt_set_int(encoder->priv_data, "chunks", kChunks, 0);
    // An empty result is reported by main, which then exits before registering anything.
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return {};
    Frame picture = syntheticPicture();
    Packet packet(av_packet_alloc());
    avcodec_send_frame(encoder.get(), picture.get());
    // Sending a null frame starts draining the encoder, so the one packet for the single frame can
    // be received right after.
    avcodec_send_frame(encoder.get(), nullptr);
    if (avcodec_receive_packet(encoder.get(), packet.get()) < 0)
        return {};
    return Bytes(packet->data, packet->data + packet->size);
}

// One encoded frame, plus its own texture as reference data, shared by pointer with every
// benchmark registered for it.
struct Sample {
    std::string name;
    HAPCodecType codec;
    Bytes frame;
    Bytes texture;            // the frame's texture, decompressed
    std::string compressed;   // that texture as one libsnappy stream
};

std::vector<Sample>& samples()
{
    // The samples are built once, on first call, and the vector is never resized afterwards, so
    // the Sample pointers that main hands to the benchmarks stay valid.
    static std::vector<Sample> all = [] {
        std::vector<Sample> made;
        const struct {
            const char* name;
            const char* format;
            HAPCodecType codec;
        } kinds[] = {{"hap1_snappy4", "hap", HAPCodecType::hap1}, {"hapQ_snappy4", "hap_q", HAPCodecType::hapQ}};
        // This one-thread decoder is used only to extract the reference texture from each encoded
        // frame.
        HAPDecoder decoder(HAPDecoder::Options{1, nullptr});
        for (const auto& kind : kinds) {
            Sample sample{kind.name, kind.codec, encodeHap(kind.format), {}, {}};
            // The section header is skipped, and only the payload after headerLength is
            // decompressed into the texture.
            const auto header = HAPDecoder::parseSectionHeader(sample.frame.data(), sample.frame.size());
            auto texture = decoder.decodeComplexPayload(sample.frame.data() + header.headerLength,
                                                        sample.frame.size() - header.headerLength, 1u << 26);
            // If decoding fails the texture stays empty; main then prints an error and exits
            // before any timing.
            if (texture.ok())
                sample.texture = *texture;
            // The whole texture is recompressed as one libsnappy stream, so both Snappy benchmarks
            // decode identical input, regardless of the frame's four-chunk layout.
            snappy::Compress(reinterpret_cast<const char*>(sample.texture.data()), sample.texture.size(),
                             &sample.compressed);
            made.push_back(std::move(sample));
        }
        return made;
    }();
    return all;
}

void snappyOurs(benchmark::State& state, const Sample* sample)
{
    // The output is sized to exactly the texture length, so a correct decode fills the buffer
    // completely.
    Bytes out(sample->texture.size());
    const auto* source = reinterpret_cast<const std::uint8_t*>(sample->compressed.data());
    for (auto _ : state) {
        auto written = SnappyDecompressor::decompressRaw(source, sample->compressed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(written);
    }
    // Only the last iteration's output is checked against the texture; the check runs after timing
    // so it adds nothing to the measured time.
    if (out != sample->texture)
        state.SkipWithError("our Snappy output differs from the original");
    // Bytes processed counts uncompressed output bytes, so the reported throughput is in output
    // bytes per second on both Snappy sides.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->texture.size()));
}

void snappyReference(benchmark::State& state, const Sample* sample)
{
    std::string out(sample->texture.size(), '\0');
    for (auto _ : state) {
        bool ok = snappy::RawUncompress(sample->compressed.data(), sample->compressed.size(), out.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->texture.size()));
}

void hapOurs(benchmark::State& state, const Sample* sample, int threads)
{
    // The decoder and its threads are created before the loop, so their setup is not timed.
    HAPDecoder decoder(HAPDecoder::Options{threads, nullptr});
    for (auto _ : state) {
        auto decoded = decoder.decodeFrameData(sample->frame.data(), sample->frame.size(), sample->codec, kWidth, kHeight);
        if (!decoded.ok()) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize((*decoded)->data());
    }
}

void hapFFmpeg(benchmark::State& state, const Sample* sample)
{
    const AVCodec* codec = avcodec_find_decoder_by_name("hap");
    CodecContext decoder(avcodec_alloc_context3(codec));
    decoder->width = kWidth;
    decoder->height = kHeight;
    // The codec tag tells the FFmpeg decoder which variant the packet holds: Hap1 for hap1, HapY
    // for HAP Q.
    decoder->codec_tag = sample->codec == HAPCodecType::hap1 ? MKTAG('H', 'a', 'p', '1') : MKTAG('H', 'a', 'p', 'Y');
    // One thread on FFmpeg's side matches the one-thread run of our decoder that it is compared
    // with.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        state.SkipWithError("no FFmpeg hap decoder");
        return;
    }
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    Frame bgra(av_frame_alloc());
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = kWidth;
    bgra->height = kHeight;
    av_frame_get_buffer(bgra.get(), 64);
    ScaleContext scale;
    for (auto _ : state) {
        // Each iteration copies the frame into a freshly allocated packet, so that copy is part of
        // the FFmpeg time.
        av_new_packet(packet.get(), static_cast<int>(sample->frame.size()));
        std::copy(sample->frame.begin(), sample->frame.end(), packet->data);
        avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(decoder.get(), frame.get()) < 0) {
            state.SkipWithError("FFmpeg decode failed");
            break;
        }
        // The scaler is made on the first decoded frame because the decoder's output pixel format
        // is only known then; point sampling fits since the size does not change.
        if (!scale)
            scale.reset(sws_getContext(kWidth, kHeight, static_cast<AVPixelFormat>(frame->format), kWidth, kHeight,
                                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
        sws_scale(scale.get(), frame->data, frame->linesize, 0, kHeight, bgra->data, bgra->linesize);
        // Unreferencing the frame lets the next avcodec_receive_frame reuse the same AVFrame.
        av_frame_unref(frame.get());
        benchmark::DoNotOptimize(bgra->data[0]);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints numerator time divided by denominator time; for example 2.0 ms over 2.5 ms prints
    // 0.80x. Nothing is printed if either side is missing, skipped or failed.
    void printRatio(const std::string& label, const std::string& numerator, const std::string& denominator,
                    const char* aim) const
    {
        const auto n = find(numerator);
        const auto d = find(denominator);
        if (n <= 0.0 || d <= 0.0)
            return;
        std::printf("%s: %.2fx (%s)\n", label.c_str(), n / d, aim);
    }

private:
    // Matches by prefix because benchmarks registered with UseRealTime get a "/real_time" suffix
    // on their reported names; the first match in sorted order wins, and 0 means not found.
    double find(const std::string& prefix) const
    {
        for (const auto& [name, seconds] : seconds_)
            if (name.rfind(prefix, 0) == 0)
                return seconds;
        return 0.0;
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it recognises, so any argument still left is
    // unknown and causes an exit with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // TV_BENCH_HAP_THREADS sets the thread count of the multi-thread runs.
    const char* threadsText = std::getenv("TV_BENCH_HAP_THREADS");
    // An unset variable, "1" or non-numeric text gives 4 threads; "8" gives 8.
    const int manyThreads = threadsText != nullptr && std::atoi(threadsText) > 1 ? std::atoi(threadsText) : 4;
    // Calling samples() here encodes the frames before any benchmark starts, so encoding is never
    // inside a timing.
    for (const Sample& sample : samples()) {
        if (sample.frame.empty() || sample.texture.empty()) {
            std::fprintf(stderr, "could not make the %s sample frame\n", sample.name.c_str());
            return 1;
        }
        std::printf("%s: frame %zu bytes, texture %zu bytes, one-stream Snappy %zu bytes\n", sample.name.c_str(),
                    sample.frame.size(), sample.texture.size(), sample.compressed.size());
        benchmark::RegisterBenchmark(("BM_SnappyOurs/" + sample.name).c_str(), snappyOurs, &sample);
        benchmark::RegisterBenchmark(("BM_SnappyLibsnappy/" + sample.name).c_str(), snappyReference, &sample);
        // The HAP runs use real time because the decoder's worker threads do work that the calling
        // thread's processor time would not show.
        benchmark::RegisterBenchmark(("BM_HapOurs1Thread/" + sample.name).c_str(), hapOurs, &sample, 1)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_HapFFmpeg1Thread/" + sample.name).c_str(), hapFFmpeg, &sample)->UseRealTime();
        benchmark::RegisterBenchmark(("BM_HapOurs" + std::to_string(manyThreads) + "Threads/" + sample.name).c_str(),
                                     hapOurs, &sample, manyThreads)
            ->UseRealTime();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Sample& sample : samples()) {
        // For Snappy, libsnappy's time is the numerator, so a value above 1 means our decompressor
        // was faster.
        reporter.printRatio("snappy throughput ours / libsnappy, " + sample.name, "BM_SnappyLibsnappy/" + sample.name,
                            "BM_SnappyOurs/" + sample.name, "aim >= 0.70");
        reporter.printRatio("hap decode ours / FFmpeg, one thread, " + sample.name, "BM_HapOurs1Thread/" + sample.name,
                            "BM_HapFFmpeg1Thread/" + sample.name, "aim <= 1.00");
        reporter.printRatio("hap decode ours " + std::to_string(manyThreads) + " threads / FFmpeg one thread, " + sample.name,
                            "BM_HapOurs" + std::to_string(manyThreads) + "Threads/" + sample.name,
                            "BM_HapFFmpeg1Thread/" + sample.name, "for information");
    }
    benchmark::Shutdown();
    return 0;
}
