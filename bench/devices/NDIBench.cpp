// NDI output against plain references, in one process:
// - the video send of a 1080p BGRA frame into the fake runtime against a
//   memcpy of the same 8,294,400 bytes (goal: at most 1.2 times);
// - the letterbox path (720p and a 1080p half-float frame into 1080p)
//   against sws_scale alone at the same sizes;
// - the program audio send of 1024-frame stereo and 16-channel blocks
//   against a plain interleave loop, with allocations per block (goal 0).
// - NDI input: a 1080p BGRA source scripted at 60 frames a second for 60 s
//   (frames kept per second), and the input's copy of each frame, in
//   batches, against a memcpy of the same bytes.
// The fake runtime only counts the sends here (no recording) and lends the
// input its frames without copying them.

#include "FakeNDIRuntime.h"
#include "audio/AllocationCounter.h"
#include "audio/MixerTapReceiver.h"
#include "audio/FFmpegHandles.h"
#include "devices/ndi/NDIAudioSender.h"
#include "devices/ndi/NDIInputManager.h"
#include "devices/ndi/NDILetterboxScaler.h"
#include "devices/ndi/NDILibrary.h"
#include "devices/ndi/NDIReceiveLibrary.h"
#include "devices/ndi/NDISender.h"
#include "devices/ndi/NDIVideoSender.h"
#include "media/PixelBuffer.h"
#include "platform/DynamicLibrary.h"
#include "support/ProgramFolder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tv::media::PixelBuffer;
using tv::media::PixelFormat;

const QString kFakeRuntime =
    QString::fromStdString(tv::test::besideProgram(TV_FAKE_NDI_DIR_FROM_PROGRAM "/libfakendi_full.so"));

// The runtime, a sender on it and the fake's counters. Made once.
struct Rig {
    Rig()
    {
        if (auto opened = tv::platform::DynamicLibrary::open(kFakeRuntime)) {
            fakeLibrary = std::move(*opened);
            state = fakeLibrary.function<tv::test::FakeNDIStateFn>(tv::test::kFakeNDIStateSymbol)();
            state->reset();
            state->recordSends = false;
        }
        library = std::make_unique<tv::devices::NDILibrary>(QStringList{kFakeRuntime});
        tv::devices::NDISender::Options options;
        options.library = [this]() -> const tv::devices::NDILibrary& { return *library; };
        sender = std::make_unique<tv::devices::NDISender>(std::move(options));
        sender->setEnabled(true);
    }
    tv::platform::DynamicLibrary fakeLibrary;
    tv::test::FakeNDIRuntimeState* state = nullptr;
    std::unique_ptr<tv::devices::NDILibrary> library;
    std::unique_ptr<tv::devices::NDISender> sender;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

std::shared_ptr<PixelBuffer> filled(int width, int height, PixelFormat format)
{
    auto buffer = PixelBuffer::create(width, height, format);
    for (std::size_t i = 0; i < buffer->sizeInBytes(); ++i)
        buffer->data()[i] = static_cast<std::uint8_t>(i * 31);
    return buffer;
}

void sendFrame1080p(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.sender->currentSender()) {
        state.SkipWithError("no sender on the fake runtime");
        return;
    }
    tv::devices::NDIVideoSender video(*r.sender, {});
    const auto frame = filled(1920, 1080, PixelFormat::bgra8);
    const auto instance = r.sender->currentSender();
    // The CPU buffers are made by the first send.
    (void)video.sendFrame(frame, instance, 1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(video.sendFrame(frame, instance, 1920, 1080));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8294400);
}

void memcpy1080p(benchmark::State& state)
{
    const auto frame = filled(1920, 1080, PixelFormat::bgra8);
    // Two destinations, as the send alternates between two buffers; both
    // touched once before the loop, as the send's are.
    std::vector<std::uint8_t> a(8294400 + 4096), b(8294400 + 4096);
    std::memcpy(a.data(), frame->data(), 8294400);
    std::memcpy(b.data(), frame->data(), 8294400);
    bool first = true;
    for (auto _ : state) {
        std::memcpy(first ? a.data() : b.data(), frame->data(), 8294400);
        benchmark::ClobberMemory();
        first = !first;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8294400);
}

// The send of a frame that needs the letterbox path (source size and format
// in the arguments: 1280 × 720 BGRA, or 1920 × 1080 half float).
void sendLetterboxed(benchmark::State& state)
{
    Rig& r = rig();
    tv::devices::NDIVideoSender video(*r.sender, {});
    const bool halfFloat = state.range(0) == 1;
    const auto frame = halfFloat ? filled(1920, 1080, PixelFormat::rgba16f) : filled(1280, 720, PixelFormat::bgra8);
    if (halfFloat) {  // finite half floats
        auto* halves = reinterpret_cast<std::uint16_t*>(frame->data());
        for (std::size_t i = 0; i < frame->sizeInBytes() / 2; ++i)
            halves[i] = static_cast<std::uint16_t>(0x3000 + (i % 0x0c00));
    }
    const auto instance = r.sender->currentSender();
    // The scaler, the frames and the CPU buffers are made by the first send.
    (void)video.sendFrame(frame, instance, 1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(video.sendFrame(frame, instance, 1920, 1080));
}

// sws_scale alone: 1280 × 720 BGRA to 1920 × 1080 BGRA, bilinear.
void swsScaleAlone(benchmark::State& state)
{
    const auto source = filled(1280, 720, PixelFormat::bgra8);
    const auto target = PixelBuffer::create(1920, 1080, PixelFormat::bgra8);
    tv::audio::ScalerHandle scaler(sws_getContext(1280, 720, AV_PIX_FMT_BGRA, 1920, 1080, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                                  nullptr, nullptr, nullptr));
    const std::uint8_t* const sourcePlanes[4] = {source->data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source->bytesPerRow()), 0, 0, 0};
    std::uint8_t* const targetPlanes[4] = {target->data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {static_cast<int>(target->bytesPerRow()), 0, 0, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, 720, targetPlanes, targetStrides));
}

void sendAudio(benchmark::State& state)
{
    Rig& r = rig();
    const int channels = static_cast<int>(state.range(0));
    tv::devices::NDIAudioSender::Options options;
    options.exchangeClocks = [](double) { return std::optional<double>(); };
    tv::devices::NDIAudioSender audio(std::move(options));
    audio.setEnabled(true);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels), std::vector<float>(1024, 0.25f));
    std::vector<const float*> pointers;
    for (const auto& plane : planes)
        pointers.push_back(plane.data());
    tv::audio::MixerTapBlock block;
    block.channels = pointers;
    block.frameCount = 1024;
    block.sampleRate = 48000.0;
    audio.sendAudio(block, {});  // first measurement settles
    const std::uint64_t before = tv::bench::allocationCount();
    for (auto _ : state)
        audio.sendAudio(block, {});
    state.counters["allocations_per_block"] =
        static_cast<double>(tv::bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["sent"] = static_cast<double>(r.state ? r.state->audioSendCount : 0);
}

void interleaveAlone(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels), std::vector<float>(1024, 0.25f));
    std::vector<float> out(static_cast<std::size_t>(channels) * 1024);
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1024; ++i)
                out[static_cast<std::size_t>(i * channels + c)] = planes[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
        benchmark::ClobberMemory();
    }
}

// ---- NDI input ----

constexpr int kInputWidth = 1920;   // pixels
constexpr int kInputHeight = 1080;  // pixels
constexpr std::size_t kInputRowBytes = std::size_t(kInputWidth) * 4;
constexpr std::size_t kInputFrameBytes = kInputRowBytes * kInputHeight;  // 8,294,400
// Frames scripted at once for the copy cost: enough that the hand-over at
// the start and end of a batch does not count.
constexpr int kCopyBatch = 60;
constexpr double kSourceFramesPerSecond = 60.0;
// How often the waiting side looks at the fake's counters.
constexpr std::chrono::microseconds kPollInterval{200};
constexpr char kBenchSourceName[] = "Bench Source";

// An NDI input on the fake runtime, receiving its one source.
struct InputRig {
    InputRig() : library(QStringList{kFakeRuntime})
    {
        FakeState& s = *rig().state;
        {
            const std::lock_guard guard(s.mutex);
            s.sources = {{kBenchSourceName, "127.0.0.1:5961"}};
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(kInputFrameBytes);
        for (std::size_t i = 0; i < bytes->size(); ++i)
            (*bytes)[i] = static_cast<std::uint8_t>(i * 31);
        frame = std::move(bytes);
        tv::devices::NDIInputManager::Options options;
        options.library = [this]() -> const tv::devices::NDIReceiveLibrary& { return library; };
        input = tv::devices::NDIInputManager::create(std::move(options));
        connected = input->connect(QString::fromLatin1(kBenchSourceName), QStringLiteral("Tessaro Vanta"));
    }
    ~InputRig() { input->disconnect(false); }
    InputRig(const InputRig&) = delete;
    InputRig& operator=(const InputRig&) = delete;

    using FakeState = tv::test::FakeNDIRuntimeState;

    // Queues `count` frames of the source for the input's capture loop.
    void script(int count) const
    {
        tv::test::FakeNDICapture capture;
        capture.type = static_cast<std::int32_t>(tv::devices::NDIFrameType::video);
        capture.xres = kInputWidth;
        capture.yres = kInputHeight;
        capture.lineStride = static_cast<std::int32_t>(kInputRowBytes);
        capture.lentBytes = frame;
        FakeState& s = *rig().state;
        const std::lock_guard guard(s.mutex);
        for (int i = 0; i < count; ++i)
            s.captures.push_back(capture);
    }
    // Frames the input has copied and handed back.
    [[nodiscard]] static int framesDone()
    {
        FakeState& s = *rig().state;
        const std::lock_guard guard(s.mutex);
        return s.framesFreed;
    }
    static void waitForFrames(int done)
    {
        while (framesDone() < done)
            std::this_thread::sleep_for(kPollInterval);
    }

    tv::devices::NDIReceiveLibrary library;
    std::shared_ptr<const std::vector<std::uint8_t>> frame;
    std::shared_ptr<tv::devices::NDIInputManager> input;
    bool connected = false;
};

// The capture loop's copy of a batch of 1080p frames, back to back.
void ndiInputCopy(benchmark::State& state)
{
    InputRig input;
    if (!input.connected) {
        state.SkipWithError("the input did not connect to the fake runtime");
        return;
    }
    // The first frame makes the input's pool.
    input.script(1);
    InputRig::waitForFrames(InputRig::framesDone() + 1);
    for (auto _ : state) {
        const int done = InputRig::framesDone() + kCopyBatch;
        input.script(kCopyBatch);
        InputRig::waitForFrames(done);
    }
    state.counters["frames_per_batch"] = kCopyBatch;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCopyBatch
                            * static_cast<std::int64_t>(kInputFrameBytes));
}

// A source that sends one frame every 1/60 s for range(0) seconds: the
// frames the input kept in that time, per second.
void ndiInputPaced(benchmark::State& state)
{
    InputRig input;
    if (!input.connected) {
        state.SkipWithError("the input did not connect to the fake runtime");
        return;
    }
    const std::chrono::duration<double> length(static_cast<double>(state.range(0)));
    const std::chrono::duration<double> period(1.0 / kSourceFramesPerSecond);
    for (auto _ : state) {
        const int before = InputRig::framesDone();
        const auto start = std::chrono::steady_clock::now();
        int sent = 0;
        for (;; ++sent) {
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * sent);
            if (due - start >= length)
                break;
            std::this_thread::sleep_until(due);
            input.script(1);
        }
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(length));
        const int kept = InputRig::framesDone() - before;
        state.counters["frames_sent"] = sent;
        state.counters["frames_kept"] = kept;
        state.counters["kept_per_second"] = kept / length.count();
        state.counters["has_frame"] = input.input->latestFrame() ? 1 : 0;
        InputRig::waitForFrames(before + sent);  // nothing left for the next run
    }
}

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};

void printRatio(const Reporter& r, const char* what, const std::string& a, const std::string& b)
{
    const auto x = r.times.find(a);
    const auto y = r.times.find(b);
    const auto cx = r.cpuTimes.find(a);
    const auto cy = r.cpuTimes.find(b);
    if (x != r.times.end() && y != r.times.end())
        std::printf("%s: %.2f real (%.3f against %.3f), %.2f CPU (%.3f against %.3f)\n", what,
                    x->second / y->second, x->second, y->second, cx->second / cy->second, cx->second, cy->second);
}

// `a` ran `perRun` frames a run (milliseconds), `b` one (microseconds).
// `a`'s CPU time is the process's (the copies run on the input's capture
// thread; the benchmark's own thread mostly sleeps), `b`'s its thread's.
void printPerFrameRatio(const Reporter& r, const char* what, const std::string& a, int perRun, const std::string& b)
{
    const auto x = r.times.find(a);
    const auto y = r.times.find(b);
    const auto cx = r.cpuTimes.find(a);
    const auto cy = r.cpuTimes.find(b);
    if (x == r.times.end() || y == r.times.end() || cx == r.cpuTimes.end() || cy == r.cpuTimes.end())
        return;
    const double frameMicroseconds = x->second * 1000.0 / perRun;
    const double frameCpuMicroseconds = cx->second * 1000.0 / perRun;
    std::printf("%s: %.2f real (%.1f us a frame against %.1f us), %.2f CPU (%.1f us against %.1f us)\n", what,
                frameMicroseconds / y->second, frameMicroseconds, y->second, frameCpuMicroseconds / cy->second,
                frameCpuMicroseconds, cy->second);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("NDISendFrame/1080p", sendFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("Memcpy/1080p", memcpy1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("NDISendLetterbox/720pInto1080p", sendLetterboxed)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("NDISendLetterbox/halfFloat1080p", sendLetterboxed)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("SwsScale/720pTo1080p", swsScaleAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("NDISendAudio", sendAudio)->Arg(2)->Arg(16)->Unit(benchmark::kNanosecond)->UseRealTime();
    benchmark::RegisterBenchmark("Interleave", interleaveAlone)->Arg(2)->Arg(16)->Unit(benchmark::kNanosecond)->UseRealTime();
    // Process CPU time: the copies run on the input's capture thread.
    benchmark::RegisterBenchmark("NDIInputCopy/1080pBatch", ndiInputCopy)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("NDIInputPaced/1080p60", ndiInputPaced)
        ->Arg(60)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, "sendFrame 1080p BGRA / memcpy 8,294,400 bytes", "NDISendFrame/1080p/real_time",
               "Memcpy/1080p/real_time");
    printRatio(reporter, "letterbox 720p into 1080p / sws_scale alone", "NDISendLetterbox/720pInto1080p/0/real_time",
               "SwsScale/720pTo1080p/real_time");
    printRatio(reporter, "sendAudio stereo / interleave loop", "NDISendAudio/2/real_time", "Interleave/2/real_time");
    printRatio(reporter, "sendAudio 16 channels / interleave loop", "NDISendAudio/16/real_time",
               "Interleave/16/real_time");
    printPerFrameRatio(reporter, "NDI input copy of a 1080p frame / memcpy 8,294,400 bytes",
                       "NDIInputCopy/1080pBatch/process_time/real_time", kCopyBatch, "Memcpy/1080p/real_time");
    rig().sender->shutdown();
    return 0;
}
