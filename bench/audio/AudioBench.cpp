// Audio processing per block and waveform envelopes.
//  - Equaliser (8 bands) plus limiter on a 1,024-frame stereo block, as one
//    de-interleaved pair and as one interleaved buffer.
//  - 16-in, 64-out channel matrix: the model's render into a new buffer,
//    and the processor's in-place matrix on a 64-channel list.
//  Each prints the allocations per block counted in steady state (the
//  program replaces the global operator new); the processor aims at 0.
//  The timed loop restores the input block before each pass (a memcpy of
//  the block), so every pass sees the same signal.
//  - Waveform envelopes (the loader's whole decode of a file) of a
//    10-minute stereo AAC file made here with the ffmpeg command line,
//    against a plain FFmpeg decode of the same file to 8 kHz 16-bit that
//    keeps nothing; the printed ratio is envelope time / plain decode time.

#include "AllocationCounter.h"

#include "audio/AudioEQProcessor.h"
#include "audio/AudioWaveformLoader.h"
#include "audio/FFmpegHandles.h"
#include "model/AudioChannelMatrix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

using tv::audio::AudioBufferListView;
using tv::audio::AudioBufferRef;
using tv::audio::AudioEQProcessor;
using tv::model::AudioChannelMatrix;
using tv::model::ParametricEQBand;

namespace {

constexpr qint64 kBlockFrames = 1024;
constexpr double kRate = 48000.0;
constexpr qint64 kMatrixInputs = 16;
constexpr qint64 kMatrixOutputs = 64;
// The equaliser block peaks at 0.8 against a -3 dBFS limiter (the limiter
// works on many samples); the matrix inputs peak at 0.4, so their sums stay
// below the default limiter's threshold, as programme audio does.
constexpr float kMatrixLevel = 0.4F;

std::map<std::string, double>& allocationsPerBlock()
{
    static std::map<std::string, double> counts;
    return counts;
}

std::vector<float> noise(qint64 count, unsigned seed, float amplitude = 0.8F)
{
    std::vector<float> out(static_cast<size_t>(count));
    unsigned state = seed * 2654435761U + 1U;
    for (auto& value : out) {
        state = state * 1664525U + 1013904223U;
        value = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1U << 24) * 2.0F - 1.0F);
    }
    return out;
}

std::vector<ParametricEQBand> eightBands()
{
    std::vector<ParametricEQBand> bands = AudioEQProcessor::defaultBands();
    const float gains[] = {4.0F, -3.0F, 2.0F, -6.0F, 5.0F, -2.0F, 3.0F, -4.0F};
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i].gain = gains[i];
    return bands;
}

AudioChannelMatrix sixteenBySixtyFour()
{
    AudioChannelMatrix matrix(kMatrixInputs, kMatrixOutputs, tv::model::AudioMatrixPreset{});
    matrix.gains.clear();
    for (qint64 o = 1; o <= kMatrixOutputs; ++o) {
        matrix.setGain((o - 1) % kMatrixInputs + 1, o, 1.0);
        matrix.setGain(o % kMatrixInputs + 1, o, 0.5);
    }
    return matrix;
}

// Runs `pass` once to settle, then times it and records allocations/pass.
template <typename Pass>
void timeBlocks(benchmark::State& state, const char* name, Pass pass)
{
    pass();
    std::uint64_t allocations = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const std::uint64_t before = tv::bench::allocationCount();
        pass();
        allocations += tv::bench::allocationCount() - before;
        ++passes;
    }
    const double perBlock = passes > 0 ? static_cast<double>(allocations) / static_cast<double>(passes) : 0.0;
    state.counters["allocs_per_block"] = perBlock;
    allocationsPerBlock()[name] = perBlock;
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}

void BM_EQ8BandsLimiterStereoPlanar(benchmark::State& state)
{
    AudioEQProcessor processor;
    processor.updateBands(eightBands());
    processor.setLimiter({true, -3.0F});
    const std::vector<float> left = noise(kBlockFrames, 1);
    const std::vector<float> right = noise(kBlockFrames, 2);
    std::vector<float> l(left.size());
    std::vector<float> r(right.size());
    AudioBufferRef refs[2] = {{l.data(), 1, kBlockFrames}, {r.data(), 1, kBlockFrames}};
    timeBlocks(state, "BM_EQ8BandsLimiterStereoPlanar", [&] {
        std::memcpy(l.data(), left.data(), left.size() * sizeof(float));
        std::memcpy(r.data(), right.data(), right.size() * sizeof(float));
        processor.process(AudioBufferListView{refs, kRate});
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    });
}
BENCHMARK(BM_EQ8BandsLimiterStereoPlanar);

void BM_EQ8BandsLimiterStereoInterleaved(benchmark::State& state)
{
    AudioEQProcessor processor;
    processor.updateBands(eightBands());
    processor.setLimiter({true, -3.0F});
    const std::vector<float> input = noise(2 * kBlockFrames, 3);
    std::vector<float> work(input.size());
    AudioBufferRef ref{work.data(), 2, 2 * kBlockFrames};
    timeBlocks(state, "BM_EQ8BandsLimiterStereoInterleaved", [&] {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
        processor.process(AudioBufferListView{std::span(&ref, 1), kRate});
        benchmark::DoNotOptimize(work.data());
    });
}
BENCHMARK(BM_EQ8BandsLimiterStereoInterleaved);

void BM_MatrixRender16x64Model(benchmark::State& state)
{
    const AudioChannelMatrix matrix = sixteenBySixtyFour();
    std::vector<std::vector<float>> planes;
    std::vector<const float*> pointers;
    for (qint64 i = 0; i < kMatrixInputs; ++i)
        planes.push_back(noise(kBlockFrames, 10 + static_cast<unsigned>(i), kMatrixLevel));
    for (const auto& plane : planes)
        pointers.push_back(plane.data());
    const tv::model::PlanarAudioView view{pointers, kBlockFrames, kRate};
    timeBlocks(state, "BM_MatrixRender16x64Model", [&] {
        auto rendered = matrix.render(view);
        benchmark::DoNotOptimize(rendered);
    });
}
BENCHMARK(BM_MatrixRender16x64Model);

void BM_MatrixInPlace16x64Processor(benchmark::State& state)
{
    AudioEQProcessor processor;
    processor.setAudioChannelMatrix(sixteenBySixtyFour());
    std::vector<std::vector<float>> inputs;
    for (qint64 i = 0; i < kMatrixInputs; ++i)
        inputs.push_back(noise(kBlockFrames, 10 + static_cast<unsigned>(i), kMatrixLevel));
    std::vector<std::vector<float>> planes(kMatrixOutputs, std::vector<float>(kBlockFrames, 0.0F));
    std::vector<AudioBufferRef> refs;
    for (auto& plane : planes)
        refs.push_back({plane.data(), 1, kBlockFrames});
    timeBlocks(state, "BM_MatrixInPlace16x64Processor", [&] {
        for (qint64 i = 0; i < kMatrixInputs; ++i)
            std::memcpy(planes[static_cast<size_t>(i)].data(), inputs[static_cast<size_t>(i)].data(),
                        kBlockFrames * sizeof(float));
        processor.process(AudioBufferListView{refs, kRate});
        benchmark::DoNotOptimize(planes.back().data());
    });
}
BENCHMARK(BM_MatrixInPlace16x64Processor);

// ---- waveform envelopes ----

constexpr int kWaveformMinutes = 10;

// The 10-minute file, made once per run; empty when ffmpeg failed.
const QString& longStereoFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("ten_minutes.m4a"));
        const QString command = QStringLiteral(
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
            "-i 'aevalsrc=exprs=0.5*sin(2*PI*440*t)*sin(PI*t/7)|0.3*sin(2*PI*660*t):sample_rate=44100:duration=%1' "
            "-c:a aac -b:a 192k '%2'").arg(kWaveformMinutes * 60).arg(file);
        return std::system(command.toLocal8Bit().constData()) == 0 && QFile::exists(file) ? file : QString();
    }();
    return path;
}

// Decodes the first audio track to interleaved 16-bit at 8 kHz and keeps
// nothing: the least any waveform reader has to do. Returns the frames made.
qint64 plainDecodeTo8k(const QString& path)
{
    using namespace tv::audio;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    FormatContextHandle format(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return 0;
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        return 0;
    const AVCodecParameters* parameters = raw->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    CodecContextHandle decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), parameters) < 0 || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return 0;
    SwrContext* rawResampler = nullptr;
    swr_alloc_set_opts2(&rawResampler, &decoder->ch_layout, AV_SAMPLE_FMT_S16, 8000, &decoder->ch_layout,
                        decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    ResamplerHandle resampler(rawResampler);
    if (swr_init(rawResampler) < 0)
        return 0;
    FrameHandle frame(av_frame_alloc());
    PacketHandle packet(av_packet_alloc());
    std::vector<std::int16_t> out(static_cast<size_t>(8192 * decoder->ch_layout.nb_channels));
    qint64 made = 0;
    const auto drainFrames = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            auto* target = reinterpret_cast<uint8_t*>(out.data());
            made += swr_convert(rawResampler, &target, 8192, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drainFrames();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drainFrames();
    return made;
}

std::map<std::string, double>& secondsPerFile()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void BM_WaveformEnvelopes10MinStereo(benchmark::State& state)
{
    const QString& path = longStereoFile();
    if (path.isEmpty()) {
        state.SkipWithError("could not make the 10-minute file with ffmpeg");
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    std::size_t buckets = 0;
    for (auto _ : state) {
        auto data = tv::audio::AudioWaveformLoader::loadWaveform(url, 120, 20);
        buckets = data->leftEnvelope.size();
        benchmark::DoNotOptimize(data);
    }
    state.counters["buckets"] = static_cast<double>(buckets);
}
BENCHMARK(BM_WaveformEnvelopes10MinStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainFFmpegDecode8k10MinStereo(benchmark::State& state)
{
    const QString& path = longStereoFile();
    if (path.isEmpty()) {
        state.SkipWithError("could not make the 10-minute file with ffmpeg");
        return;
    }
    qint64 frames = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(frames = plainDecodeTo8k(path));
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_PlainFFmpegDecode8k10MinStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the real time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                secondsPerFile()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double secondsOf(const std::string& prefix)
{
    for (const auto& [name, seconds] : secondsPerFile()) {
        if (name.rfind(prefix, 0) == 0)
            return seconds;
    }
    return 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double envelopes = secondsOf("BM_WaveformEnvelopes10MinStereo");
    const double plain = secondsOf("BM_PlainFFmpegDecode8k10MinStereo");
    if (envelopes > 0.0 && plain > 0.0)
        std::printf("waveform envelopes / plain FFmpeg decode to 8 kHz 16-bit, %d-minute stereo: %.2fx\n",
                    kWaveformMinutes, envelopes / plain);
    for (const auto& [name, count] : allocationsPerBlock())
        std::printf("allocations per block, %s: %.2f%s\n", name.c_str(), count,
                    name.find("Processor") != std::string::npos || name.find("EQ") != std::string::npos
                        ? " (aim 0)"
                        : " (a new output buffer per block)");
    benchmark::Shutdown();
    return 0;
}
