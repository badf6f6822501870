// Runs the master audio engine's graph on a private JACK server for a while
// and counts the callback deadlines it missed:
//   jackd --no-realtime -n NAME -d dummy -r 48000 -p 256
// started here under its own name (through JACK_DEFAULT_SERVER), 16 stereo
// 48 kHz player nodes kept fed from their completions, the tap handing every
// block to a receiver. Prints the callbacks, the underflows JACK reported,
// the callbacks whose mixing took longer than their period, the longest one
// and any tap blocks dropped.
// Usage: tv_bench_master_audio_jack [seconds] [nodes] [realtime]
//   (default 60 s, 16 nodes, a server without real-time scheduling; 0 nodes
//   measures what the server and the machine miss on their own; "realtime"
//   runs jackd with SCHED_FIFO as a show machine would, which needs the
//   right to real-time priority)

#include "audio/MasterAudioEngine.h"
#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "platform/RtAudioBackend.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace tv::audio;
using namespace std::chrono_literals;

namespace {

constexpr int kDefaultNodes = 16;
constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr qint64 kBufferFrames = 4096;
constexpr int kQueued = 4;

class CountingReceiver final : public MixerTapReceiver {
public:
    void sendAudio(const MixerTapBlock&, const MixerTapTime&) override { blocks.fetch_add(1); }
    std::atomic<std::int64_t> blocks{0};
};

tv::model::PlanarAudioBuffer toneBuffer(int node)
{
    tv::model::PlanarAudioBuffer buffer;
    buffer.format = tv::model::AudioFormat{2, double(kRate), 0};
    buffer.frameLength = kBufferFrames;
    // Whole periods of a tone per buffer, so that buffers join seamlessly.
    const double hertz = double(kRate) / kBufferFrames * (10 + node);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> plane(static_cast<size_t>(kBufferFrames));
        for (qint64 i = 0; i < kBufferFrames; ++i)
            plane[size_t(i)] = 0.02F * float(std::sin(2.0 * 3.14159265358979 * hertz * double(i) / kRate));
        buffer.channels.push_back(std::move(plane));
    }
    return buffer;
}

// Schedules the next buffer whenever one finishes, from the completion thread.
struct Feed : std::enable_shared_from_this<Feed> {
    std::shared_ptr<AudioPlayerNode> node;
    tv::model::PlanarAudioBuffer source;
    std::atomic<bool> running{true};
    std::atomic<std::int64_t> refused{0};

    void scheduleOne()
    {
        std::weak_ptr<Feed> weak = weak_from_this();
        auto scheduled = node->scheduleBuffer(source, [weak](AudioPlayerNode::BufferOutcome) {
            if (auto feed = weak.lock(); feed && feed->running.load())
                feed->scheduleOne();
        });
        if (!scheduled)
            refused.fetch_add(1);
    }
};

bool jackAnswers(tv::platform::RtAudioBackend& backend)
{
    auto devices = backend.outputDevices();
    return devices && !devices->empty();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int nodeCount = argc > 2 ? std::max(0, std::atoi(argv[2])) : kDefaultNodes;
    const bool realtime = argc > 3 && std::strcmp(argv[3], "realtime") == 0;
    const QByteArray serverName = "tv-bench-" + QByteArray::number(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", serverName);
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");

    QProcess jackd;
    // The server's own xrun lines would drown the summary; its count is below.
    jackd.setStandardOutputFile(QProcess::nullDevice());
    jackd.setStandardErrorFile(QProcess::nullDevice());
    jackd.start(QStringLiteral("jackd"),
                {realtime ? QStringLiteral("--realtime") : QStringLiteral("--no-realtime"), QStringLiteral("-n"), QString::fromUtf8(serverName),
                 QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(kRate),
                 QStringLiteral("-p"), QString::number(kPeriod)});
    if (!jackd.waitForStarted(5000)) {
        std::fprintf(stderr, "jackd did not start: %s\n", qPrintable(jackd.errorString()));
        return 1;
    }
    auto backend = tv::platform::RtAudioBackend::create(tv::platform::RtAudioBackend::Api::jack);
    if (!backend) {
        std::fprintf(stderr, "%s\n", qPrintable(backend.error()));
        return 1;
    }
    // Asked twice a second at most: every look opens a JACK client.
    bool answered = false;
    for (int attempt = 0; attempt < 30 && !answered; ++attempt) {
        QThread::msleep(500);
        answered = jackAnswers(**backend);
    }
    if (!answered) {
        std::fprintf(stderr, "the JACK server %s did not answer\n", serverName.constData());
        jackd.kill();
        return 1;
    }

    QTemporaryDir folder;
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("CrashReports")));
    tv::diagnostics::ErrorManager errors(
        tv::diagnostics::ErrorManager::Options{std::nullopt, 10s, 10s, defaults.get(), &sink});
    int status = 0;
    {
        MasterAudioEngine::Options options;
        options.errorManager = &errors;
        options.deviceListPollInterval = 0ms;
        options.periodFrames = kPeriod;
        options.clientName = QStringLiteral("tv-bench-engine");
        MasterAudioEngine engine(**backend, options);
        if (!engine.isRunning()) {
            QCoreApplication::processEvents();
            for (const auto& entry : errors.errorHistory())
                std::fprintf(stderr, "%s: %s\n", qPrintable(entry.title), qPrintable(entry.message));
            jackd.terminate();
            jackd.waitForFinished(5000);
            return 1;
        }
        auto receiver = std::make_shared<CountingReceiver>();
        engine.setNdiManager(receiver);
        std::vector<std::shared_ptr<Feed>> feeds;
        for (int n = 0; n < nodeCount; ++n) {
            auto feed = std::make_shared<Feed>();
            feed->node = engine.makePlayerNode().node;
            feed->source = toneBuffer(n);
            for (int q = 0; q < kQueued; ++q)
                feed->scheduleOne();
            feed->node->play();
            feeds.push_back(feed);
        }
        const auto before = engine.statistics();
        const auto begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const auto after = engine.statistics();
        for (auto& feed : feeds)
            feed->running.store(false);
        std::int64_t refused = 0;
        for (const auto& feed : feeds)
            refused += feed->refused.load();

        const std::int64_t callbacks = after.render.callbacks - before.render.callbacks;
        std::printf("JACK dummy server %s, %d Hz, %d-frame periods, %lld output channels, %d stereo nodes, %.0f s\n",
                    serverName.constData(), kRate, kPeriod, static_cast<long long>(engine.outputChannelCount()),
                    nodeCount, elapsed);
        std::printf("callbacks: %lld (%.0f per second; %.0f expected)\n", static_cast<long long>(callbacks),
                    double(callbacks) / elapsed, double(kRate) / kPeriod);
        std::printf("underflows reported by JACK: %lld\n", static_cast<long long>(after.underflows - before.underflows));
        std::printf("callbacks that took longer than their period: %lld; longest callback %.3f ms (period %.3f ms)\n",
                    static_cast<long long>(after.render.slowCallbacks - before.render.slowCallbacks),
                    after.render.longestCallbackSeconds * 1e3, 1e3 * kPeriod / kRate);
        std::printf("tap blocks handed over: %lld, dropped: %lld; buffers refused: %lld\n",
                    static_cast<long long>(receiver->blocks.load()),
                    static_cast<long long>(after.render.droppedTapBlocks - before.render.droppedTapBlocks),
                    static_cast<long long>(refused));
        QCoreApplication::processEvents();
        for (const auto& entry : errors.errorHistory()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(entry.title), qPrintable(entry.message));
            status = 1;
        }
    }
    jackd.terminate();
    if (!jackd.waitForFinished(5000))
        jackd.kill();
    return status;
}
