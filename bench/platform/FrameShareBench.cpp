// Frame sharing on PipeWire.
//   FrameShare/memcpy1080p: a plain memcpy of one 1920x1080 BGRA frame
//   (8,294,400 bytes): the floor of any publish.
//   FrameShare/deliver60Hz: the server publishes at 60 Hz for
//   TV_FRAMESHARE_BENCH_SECONDS (60 by default) while the reader counts
//   what arrives; counters: received frames per second, mean publish time
//   and its ratio to the mean memcpy of the same frame in the same run (a
//   publish copies the frame into a free shared buffer and wakes the
//   PipeWire loop; with every buffer still at the reader it drops the
//   frame, which is why publish is timed only at the real rate).
// Run inside scripts/test-env.sh (PipeWire and WirePlumber).

#include "platform/PipeWireFrameShare.h"
#include "support/ProgramFolder.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace tv::platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 4;  // 8,294,400
constexpr double kRateHz = 60.0;
// Longest wait for the reader's first frame, milliseconds.
constexpr int kAttachMilliseconds = 20000;

std::vector<std::uint8_t> frame(std::uint8_t seed)
{
    std::vector<std::uint8_t> pixels(kFrameBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 31 + seed);
    return pixels;
}

double runSeconds()
{
    const char* value = std::getenv("TV_FRAMESHARE_BENCH_SECONDS");
    const double seconds = value ? std::atof(value) : 60.0;
    return seconds > 0 ? seconds : 60.0;
}

// A server with a reader in another process that has received a frame.
struct Attached {
    std::shared_ptr<PipeWireFrameShare> backend = PipeWireFrameShare::create();
    std::unique_ptr<FrameShare::Server> server;
    QProcess probe;
    QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    bool attach(const std::vector<std::uint8_t>& pixels, double countSeconds)
    {
        if (!backend->isServiceReachable())
            return false;
        server = backend->createServer(QStringLiteral("Tessaro Vanta Bench"), QStringLiteral("Tessaro Vanta"), uuid,
                                       nullptr);
        if (!server)
            return false;
        probe.start(QString::fromStdString(tv::test::besideProgram(TV_FRAMESHARE_PROBE_FROM_PROGRAM)),
                    {QStringLiteral("count"), uuid, QString::number(countSeconds, 'f', 3)});
        if (!probe.waitForStarted())
            return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kAttachMilliseconds);
        while (!server->hasClients() && Clock::now() < deadline) {
            (void)server->publish(pixels.data(), kWidth, kHeight, std::size_t(kWidth) * 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return server->hasClients();
    }

    ~Attached()
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished();
        }
    }
};

void memcpy1080p(benchmark::State& state)
{
    const auto source = frame(1);
    std::vector<std::uint8_t> target(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrameBytes));
}

void deliver60Hz(benchmark::State& state)
{
    const double seconds = runSeconds();
    const auto pixels = frame(3);
    std::vector<std::uint8_t> copy(kFrameBytes);
    for (auto _ : state) {
        Attached attached;
        // The reader counts from its first frame on; the sender goes on a
        // little longer so the reader's window is fully fed.
        if (!attached.attach(pixels, seconds)) {
            state.SkipWithError("no PipeWire reader attached");
            return;
        }
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kRateHz));
        double publishSeconds = 0;
        double memcpySeconds = 0;
        long published = 0;
        auto next = Clock::now();
        while (attached.probe.state() != QProcess::NotRunning) {
            const auto t0 = Clock::now();
            (void)attached.server->publish(pixels.data(), kWidth, kHeight, std::size_t(kWidth) * 4);
            const auto t1 = Clock::now();
            std::memcpy(copy.data(), pixels.data(), kFrameBytes);
            benchmark::DoNotOptimize(copy.data());
            const auto t2 = Clock::now();
            publishSeconds += std::chrono::duration<double>(t1 - t0).count();
            memcpySeconds += std::chrono::duration<double>(t2 - t1).count();
            ++published;
            next += period;
            std::this_thread::sleep_until(next);
            attached.probe.waitForFinished(0);
        }
        const QString report = QString::fromUtf8(attached.probe.readAllStandardOutput()).trimmed();
        const QStringList words = report.split(u' ');
        if (words.size() != 4 || words[0] != QStringLiteral("frames")) {
            state.SkipWithError(("probe said: " + report.toStdString()).c_str());
            return;
        }
        const double received = words[1].toDouble();
        const double window = words[3].toDouble();
        state.counters["received_fps"] = received / window;
        state.counters["publish_ms"] = publishSeconds / double(published) * 1e3;
        state.counters["memcpy_ms"] = memcpySeconds / double(published) * 1e3;
        state.counters["publish_vs_memcpy"] = publishSeconds / memcpySeconds;
        state.counters["published"] = double(published);
    }
}

}  // namespace

BENCHMARK(memcpy1080p)->Name("FrameShare/memcpy1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(deliver60Hz)->Name("FrameShare/deliver60Hz")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
