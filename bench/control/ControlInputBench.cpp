// External-control inputs.
//   LTCDecode/25 and /2997: 10 s of 48 kHz LTC decoded in blocks of 1024;
//   counter realtime: seconds of audio per second of decoding (goal:
//   1,000 or more on one core). Where libltc is installed, LTCDecodeLibltc
//   decodes the same signal with its decoder, and the end of the run prints
//   the ratio of the two speeds.
//   ArtNetMainThread/N: N universes of 512 channels sent on loopback per
//   1/44 s tick (the watched universe's levels change every tick, with a
//   trigger and a volume mapping); the main thread's CPU time per tick,
//   and as a share of a 16.7 ms frame at 44 ticks a second (goal under 1 %
//   at 16); replaced counts watched-universe frames that were replaced
//   before the main thread took them (at 256 every frame should arrive).

#include "control/ltc/LTCSignal.h"

#include "control/artnet/ArtNetInput.h"
#include "control/ltc/LTCDecoder.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#ifdef TV_HAVE_LIBLTC
#include <ltc.h>
#endif

#include <time.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace tv;

namespace {

constexpr double kSignalSeconds = 10.0;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
constexpr std::size_t kBlock = 1024;

// Seconds of audio decoded per second, by decoder and rate, for the ratio.
std::map<std::pair<bool, model::LTCFrameRate>, double> g_realtime;

std::vector<float> ltcTestSignal(model::LTCFrameRate rate, control::test::LTCSignalOptions& options)
{
    options.rate = rate;
    const auto frames = int(kSignalSeconds * model::framesPerSecond(rate));
    return control::test::ltcSignal({1, 0, 0, 0, rate}, frames, options);
}

void LTCDecode(benchmark::State& state, model::LTCFrameRate rate)
{
    control::test::LTCSignalOptions options;
    const std::vector<float> samples = ltcTestSignal(rate, options);
    std::int64_t decoded = 0;
    const double start = threadSeconds();
    for (auto _ : state) {
        control::LTCDecoder decoder(options.sampleRate, rate);
        decoder.onFrame = [&decoded](const model::SMPTETimecode&) { ++decoded; };
        for (std::size_t at = 0; at < samples.size(); at += kBlock)
            decoder.processSamples(samples.data() + at, std::min(kBlock, samples.size() - at));
    }
    g_realtime[{false, rate}] = kSignalSeconds * double(state.iterations()) / (threadSeconds() - start);
    state.counters["realtime"] = benchmark::Counter(kSignalSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_per_pass"] = double(decoded) / double(state.iterations());
}

#ifdef TV_HAVE_LIBLTC
void LTCDecodeLibltc(benchmark::State& state, model::LTCFrameRate rate)
{
    control::test::LTCSignalOptions options;
    std::vector<float> samples = ltcTestSignal(rate, options);
    const double fps = model::framesPerSecond(rate);
    std::int64_t decoded = 0;
    const double start = threadSeconds();
    for (auto _ : state) {
        ::LTCDecoder* decoder = ltc_decoder_create(int(options.sampleRate / fps), 32);
        LTCFrameExt frame{};
        for (std::size_t at = 0; at < samples.size(); at += kBlock) {
            ltc_decoder_write_float(decoder, samples.data() + at, std::min(kBlock, samples.size() - at), 0);
            while (ltc_decoder_read(decoder, &frame) > 0)
                ++decoded;
        }
        ltc_decoder_free(decoder);
    }
    g_realtime[{true, rate}] = kSignalSeconds * double(state.iterations()) / (threadSeconds() - start);
    state.counters["realtime"] = benchmark::Counter(kSignalSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_per_pass"] = double(decoded) / double(state.iterations());
}
#endif

QByteArray artDmx(int universe, quint8 level)
{
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    bytes.append(char(universe & 0xFF)).append(char(universe >> 8)).append(char(2)).append(char(0));
    return bytes + QByteArray(512, char(level));
}

void ArtNetMainThread(benchmark::State& state)
{
    const int universes = int(state.range(0));
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const quint16 port = probe.localPort();
    probe.close();
    auto defaults = platform::UserDefaults::temporary();
    control::ArtNetInput::Options options;
    options.server.port = port;
    options.server.bindAddress = QHostAddress::LocalHost;
    options.server.defaults = defaults.get();
    options.defaults = defaults.get();
    control::ArtNetInput input(std::move(options));
    input.setMappings({{QUuid::createUuid(), 1, model::MIDIActionType::take, {}},
                       {QUuid::createUuid(), 2, model::MIDIActionType::masterVolume, {}}});
    input.setEngineEnabled(true);
    std::int64_t watched = 0;
    control::ControlEngineEvents events;
    input.setEvents(events);
    input.server().setFrameHandler([&](int universe, const QByteArray& levels) {
        if (universe == 0)
            ++watched;
        input.engine().receiveDMX(universe, levels);
    });
    input.startServer();
    while (!input.isServerRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QUdpSocket desk;
    std::vector<QByteArray> ticks[2];
    for (int u = 0; u < universes; ++u) {
        ticks[0].push_back(artDmx(u, 90));
        ticks[1].push_back(artDmx(u, 200));
    }
    QTimer wake;
    wake.start(50);
    double mainSeconds = 0.0;
    std::int64_t sent = 0;
    for (auto _ : state) {
        const auto& tick = ticks[sent % 2];
        for (const QByteArray& datagram : tick)
            desk.writeDatagram(datagram, QHostAddress::LocalHost, port);
        ++sent;
        // The watched universe is sent first; the tick is in once the
        // delivered count (plus replaced frames) reaches it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);  // a datagram the kernel dropped
        for (;;) {
            const auto stats = input.server().stats();
            if (std::int64_t(stats.framesDelivered + stats.framesReplaced) >= sent * universes
                || std::chrono::steady_clock::now() >= deadline)
                break;
            // Blocked waits cost no CPU time; the wake-up timer bounds them.
            const double before = threadSeconds();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            mainSeconds += threadSeconds() - before;
        }
    }
    // Whatever is still queued belongs to the last ticks.
    for (int i = 0; i < 20; ++i) {
        const double before = threadSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        mainSeconds += threadSeconds() - before;
    }
    const double perTick = mainSeconds / double(sent);
    state.counters["main_us_per_tick"] = perTick * 1e6;
    // Per 16.7 ms frame the main thread spends perTick × 44 / 60 seconds.
    state.counters["frame_percent"] = perTick * 44.0 * 100.0;
    state.counters["replaced"] = double(sent - watched);
    state.counters["lost"] = double(sent * universes) - double(input.server().stats().framesDelivered + input.server().stats().framesReplaced);
    input.stopServer();
}

}  // namespace

BENCHMARK_CAPTURE(LTCDecode, 25, model::LTCFrameRate::fps25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LTCDecode, 2997, model::LTCFrameRate::fps2997)->Unit(benchmark::kMillisecond);
#ifdef TV_HAVE_LIBLTC
BENCHMARK_CAPTURE(LTCDecodeLibltc, 25, model::LTCFrameRate::fps25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LTCDecodeLibltc, 2997, model::LTCFrameRate::fps2997)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(ArtNetMainThread)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("TV_TEST_HARNESS", "1");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto rate : {model::LTCFrameRate::fps25, model::LTCFrameRate::fps2997}) {
        const auto ours = g_realtime.find({false, rate});
        const auto libltc = g_realtime.find({true, rate});
        if (ours != g_realtime.end() && libltc != g_realtime.end())
            std::printf("LTC decoding at %g fps: %.0fx real time, libltc %.0fx: %.2f times its speed\n",
                        model::framesPerSecond(rate), ours->second, libltc->second, ours->second / libltc->second);
    }
    return 0;
}
