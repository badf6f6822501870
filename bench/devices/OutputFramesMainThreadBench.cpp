// What the output frames cost the main thread: two SDI outputs (each its
// own SDI sink and output manager on a mock card) and one frame-sharing
// output (the frame-sharing sink and server on PipeWire, with a reader in
// this process) run on their real 60 Hz clocks, all cut from a half-float
// master canvas (so every slice is converted to BGRA before it leaves), at
// 1920x1080 and at 3840x2160, first on the machine as it is ("idle": no
// load of the benchmark's own), then with one busy thread per core beside
// them ("loaded"); the load average is printed with each. The main thread
// runs only its event loop; the time it spends handling events, on the wall
// clock and on its own processor clock, is printed per 60 Hz frame, per
// slice delivered and as the longest single event, each also as a ratio of
// the main thread's budget, a quarter of a 16.7 ms frame. Deliveries per
// second of each output show that the outputs ran, and each receiver's
// hand-off (conversion, copy, scheduling or publishing) is timed where it
// runs, with how many ran on the main thread.
//
// Needs a display (the region cut runs on the frame bus's GPU device) and a
// PipeWire session with a session manager (scripts/test-env.sh has both).
// TV_OUTPUT_FRAMES_SECONDS sets each phase's length (default 10).

#include "compositor/StageRegionRenderer.h"
#include "devices/sdi/DeckLinkOutputSink.h"
#include "devices/sdi/DeckLinkSDIReceiver.h"
#include "devices/OutputSinkReceiver.h"
#include "devices/RoutingSnapshotSource.h"
#include "devices/frameshare/SyphonManager.h"
#include "devices/frameshare/SyphonOutputSink.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "output/DeckLinkController.h"
#include "output/DeckLinkSDIManager.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/OutputRoutingSnapshot.h"
#include "platform/FrameShare.h"
#include "platform/PipeWireFrameShare.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tv;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kMainThreadBudgetMs = kFrameMs / 4.0;
constexpr int kSdiOutputs = 2;
// Longest wait for the outputs to deliver their first frames.
constexpr std::chrono::seconds kWarmUp{60};

struct Size {
    const char* name;
    int width;
    int height;
    const char* preset;  // the SDI mode of that size
};

std::shared_ptr<media::PixelBuffer> halfFloatCanvas(int width, int height)
{
    auto frame = media::PixelBuffer::create(width, height, media::PixelFormat::rgba16f);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(frame->row(y));
        for (int x = 0; x < width * 4; ++x)
            row[x] = static_cast<std::uint16_t>((x + y) % 0x3C00);  // values in 0...1
    }
    frame->markModified();
    return frame;
}

class FixedRouting final : public devices::RoutingSnapshotSource {
public:
    explicit FixedRouting(output::OutputRoutingSnapshot snapshot)
        : snapshot_(std::make_shared<const output::OutputRoutingSnapshot>(std::move(snapshot)))
    {
    }
    [[nodiscard]] std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        return snapshot_;
    }

private:
    std::shared_ptr<const output::OutputRoutingSnapshot> snapshot_;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Counts the slices a sink hands on, passes them to the real receiver and
// adds up what the receiver's work cost the thread it ran on (the sink's
// queue, or the main thread).
class CountingReceiver final : public devices::OutputSinkReceiver {
public:
    explicit CountingReceiver(std::shared_ptr<devices::OutputSinkReceiver> inner) : inner_(std::move(inner)) {}
    [[nodiscard]] bool isAvailable() const override { return inner_->isAvailable(); }
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override
    {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        inner_->takeFrame(std::move(frame));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpuMs = threadCpuMs() - cpuStart;
        const std::lock_guard guard(lock_);
        workMs_ += ms;
        workCpuMs_ += cpuMs;
        onMainThread_ += QThread::currentThread() == QCoreApplication::instance()->thread() ? 1 : 0;
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    struct Work {
        double ms = 0.0;
        double cpuMs = 0.0;
        std::int64_t onMainThread = 0;
    };
    Work takeWork()
    {
        const std::lock_guard guard(lock_);
        Work work{workMs_, workCpuMs_, onMainThread_};
        workMs_ = workCpuMs_ = 0.0;
        onMainThread_ = 0;
        return work;
    }
    std::atomic<std::int64_t> frames{0};

private:
    std::shared_ptr<devices::OutputSinkReceiver> inner_;
    std::mutex lock_;
    double workMs_ = 0.0;
    double workCpuMs_ = 0.0;
    std::int64_t onMainThread_ = 0;
};

// The main thread's time handling events (posted calls, timers, sockets):
// every delivery on the main thread goes through notify(), so the outermost
// one is timed on the wall clock (what the interface waits, preemption by
// other threads included) and on the thread's own processor clock (the work
// it did).
class TimedApplication final : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        if (depth_++ > 0) {
            const bool handled = QGuiApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        const bool handled = QGuiApplication::notify(receiver, event);
        --depth_;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpuMs = threadCpuMs() - cpuStart;
        busyMs += ms;
        busyCpuMs += cpuMs;
        longestMs = std::max(longestMs, ms);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
        return handled;
    }
    void resetMeter() { busyMs = busyCpuMs = longestMs = longestCpuMs = 0.0; }

    double busyMs = 0.0;
    double busyCpuMs = 0.0;
    double longestMs = 0.0;
    double longestCpuMs = 0.0;

private:
    int depth_ = 0;
};

TimedApplication* timedApplication() { return static_cast<TimedApplication*>(QCoreApplication::instance()); }

// One SDI output: its manager on a mock card and the card's clock, moved
// one frame per 59.94 Hz frame so that the card keeps taking frames.
struct SdiOutput {
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<output::DeckLinkSDIManager> manager;
    std::shared_ptr<devices::DeckLinkSDIReceiver> receiver;
    std::shared_ptr<CountingReceiver> counter;
    std::shared_ptr<devices::DeckLinkOutputSink> sink;
};

class CardClocks {
public:
    explicit CardClocks(std::vector<output::DeckLinkSDIManager*> managers)
        : thread_([this, managers = std::move(managers)] {
              while (!stopping_.load()) {
                  for (output::DeckLinkSDIManager* manager : managers)
                      manager->showMockFrames(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(16683));
              }
          })
    {
    }
    ~CardClocks()
    {
        stopping_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class BusyThreads {
public:
    explicit BusyThreads(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                std::uint64_t x = 1;
                while (!stopping_.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~BusyThreads()
    {
        stopping_.store(true);
        for (std::thread& thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())
            return false;
        runEventLoopFor(std::chrono::milliseconds(20));
    }
    return true;
}

void runSize(const Size& size, std::chrono::milliseconds phase, output::DisplaySleepInhibitor& inhibitor)
{
    media::FrameBus::shared().publish(media::ProgramLayerID::masterCanvas(), halfFloatCanvas(size.width, size.height),
                                      0.0);
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Bench");
    display.resolution = QStringLiteral("%1 x %2").arg(size.width).arg(size.height);
    display.customWidth = size.width;
    display.customHeight = size.height;
    output::OutputRoutingSnapshot snapshot;
    snapshot.canvasDisplays = {display};
    snapshot.deckLinkBoundOutputIndex = 0;
    snapshot.syphonBoundOutputIndex = 0;
    const auto routing = std::make_shared<FixedRouting>(snapshot);
    diagnostics::ErrorManager errors({});

    std::vector<std::unique_ptr<SdiOutput>> sdi;
    std::vector<output::DeckLinkSDIManager*> managers;
    for (int i = 0; i < kSdiOutputs; ++i) {
        auto out = std::make_unique<SdiOutput>();
        output::DeckLinkSDIManager::Options options;
        platform::UserDefaults* defaults = out->defaults.get();
        options.makeController = [defaults, preset = QString::fromLatin1(size.preset)] {
            output::DeckLinkController::Options controllerOptions;
            controllerOptions.defaults = defaults;
            auto controller = std::make_unique<output::DeckLinkController>(controllerOptions);
            controller->setupMockForTesting(preset, false);
            return controller;
        };
        options.errorManager = &errors;
        options.sleepInhibitor = &inhibitor;
        out->manager = std::make_unique<output::DeckLinkSDIManager>(options);
        out->manager->startOutput(output::DeckLinkSDIManager::kPlayoutReason);
        out->receiver = std::make_shared<devices::DeckLinkSDIReceiver>(*out->manager);
        out->counter = std::make_shared<CountingReceiver>(out->receiver);
        devices::SliceOutputSink::Dependencies deps;
        deps.gate = [] { return true; };
        deps.receiver = out->counter;
        deps.errorManager = &errors;
        out->sink = devices::DeckLinkOutputSink::create(deps);
        out->sink->attachRouting(routing);
        managers.push_back(out->manager.get());
        sdi.push_back(std::move(out));
    }

    const std::unique_ptr<platform::UserDefaults> shareDefaults = platform::UserDefaults::temporary();
    devices::SyphonManager::Options shareOptions;
    shareOptions.defaults = shareDefaults.get();
    shareOptions.errorManager = &errors;
    const auto share = std::make_shared<devices::SyphonManager>(shareOptions);
    const auto shareCounter = std::make_shared<CountingReceiver>(share);
    devices::SliceOutputSink::Dependencies shareDeps;
    shareDeps.gate = [] { return true; };
    shareDeps.receiver = shareCounter;
    shareDeps.errorManager = &errors;
    const auto shareSink = devices::SyphonOutputSink::create(shareDeps);
    shareSink->attachRouting(routing);

    // A reader of our server, so that frames go out (a server without one
    // sends nothing).
    const std::shared_ptr<platform::PipeWireFrameShare> readerBackend = platform::PipeWireFrameShare::create();
    std::unique_ptr<platform::FrameShare::Client> reader;
    const bool found = runEventLoopUntil(
        [&] {
            for (const platform::FrameShareDescription& server : readerBackend->directory().servers()) {
                if (server.uuid == share->uuid()) {
                    reader = readerBackend->createClient(server, {});
                    return true;
                }
            }
            return false;
        },
        kWarmUp);
    if (!found || !reader || !reader->isValid()) {
        std::printf("%s: the frame-sharing server found no reader (no PipeWire session?)\n", size.name);
        return;
    }

    const CardClocks clocks(managers);
    for (auto& out : sdi)
        out->sink->start();
    shareSink->start();
    const bool warm = runEventLoopUntil(
        [&] {
            bool all = reader->newestFrame() != nullptr;
            for (const auto& out : sdi)
                all = all && out->counter->frames.load() > 10;
            return all;
        },
        kWarmUp);
    if (!warm) {
        std::printf("%s: the outputs did not start delivering\n", size.name);
        return;
    }

    TimedApplication& meter = *timedApplication();
    for (const bool loaded : {false, true}) {
        std::unique_ptr<BusyThreads> busy;
        if (loaded)
            busy = std::make_unique<BusyThreads>(std::max(1U, std::thread::hardware_concurrency()));
        std::vector<std::int64_t> before;
        for (const auto& out : sdi) {
            before.push_back(out->counter->frames.load());
            (void)out->counter->takeWork();
        }
        const std::int64_t shareBefore = shareCounter->frames.load();
        (void)shareCounter->takeWork();
        meter.resetMeter();
        const auto start = Clock::now();
        runEventLoopFor(phase);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double perFrame = meter.busyMs / (seconds * 60.0);
        std::int64_t delivered = shareCounter->frames.load() - shareBefore;
        for (size_t i = 0; i < sdi.size(); ++i)
            delivered += sdi[i]->counter->frames.load() - before[i];
        const double perSlice = delivered > 0 ? meter.busyMs / double(delivered) : 0.0;
        const double perSliceCpu = delivered > 0 ? meter.busyCpuMs / double(delivered) : 0.0;
        double load[1] = {0.0};
        (void)getloadavg(load, 1);
        std::printf("%s %s (load %.1f): main thread busy per 60 Hz frame %.3f ms wall (%.3f of the %.2f ms budget), "
                    "%.3f ms processor (%.3f); per slice delivered %.3f ms wall (%.3f), %.3f ms processor (%.3f); "
                    "longest event %.3f ms wall (%.3f), %.3f ms processor (%.3f); slices delivered per "
                    "second:",
                    size.name, loaded ? "loaded" : "idle", load[0], perFrame, perFrame / kMainThreadBudgetMs,
                    kMainThreadBudgetMs, meter.busyCpuMs / (seconds * 60.0),
                    meter.busyCpuMs / (seconds * 60.0) / kMainThreadBudgetMs, perSlice, perSlice / kMainThreadBudgetMs,
                    perSliceCpu, perSliceCpu / kMainThreadBudgetMs, meter.longestMs,
                    meter.longestMs / kMainThreadBudgetMs, meter.longestCpuMs, meter.longestCpuMs / kMainThreadBudgetMs);
        for (size_t i = 0; i < sdi.size(); ++i)
            std::printf(" SDI %zu %.1f,", i + 1, double(sdi[i]->counter->frames.load() - before[i]) / seconds);
        std::printf(" frame sharing %.1f\n", double(shareCounter->frames.load() - shareBefore) / seconds);
        // What each receiver's hand-off (conversion, copy, scheduling or
        // publishing) cost per slice, and on which thread it ran.
        const auto printWork = [](const char* name, CountingReceiver::Work work, std::int64_t slices) {
            if (slices <= 0)
                return;
            std::printf("    %s hand-off per slice: %.3f ms wall, %.3f ms processor; on the main thread: %lld of "
                        "%lld\n",
                        name, work.ms / double(slices), work.cpuMs / double(slices),
                        static_cast<long long>(work.onMainThread), static_cast<long long>(slices));
        };
        for (size_t i = 0; i < sdi.size(); ++i)
            printWork(i == 0 ? "SDI 1" : "SDI 2", sdi[i]->counter->takeWork(), sdi[i]->counter->frames.load() - before[i]);
        printWork("frame sharing", shareCounter->takeWork(), shareCounter->frames.load() - shareBefore);
        std::fflush(stdout);
    }

    for (auto& out : sdi)
        out->sink->stop();
    shareSink->stop();
    for (auto& out : sdi)
        out->sink->queue().sync([] {});
    shareSink->queue().sync([] {});
    reader->stop();
    runEventLoopFor(std::chrono::milliseconds(100));
    for (auto& out : sdi)
        out->manager->stopOutput();
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TimedApplication app(argc, argv);
    (void)media::FrameBus::shared();
    (void)compositor::StageRegionRenderer::shared();
    const char* seconds = std::getenv("TV_OUTPUT_FRAMES_SECONDS");
    const std::chrono::milliseconds phase(seconds ? std::max(1, std::atoi(seconds)) * 1000 : 10000);
    output::DisplaySleepInhibitor inhibitor(QDBusConnection::sessionBus(), QStringLiteral("org.tessaro.bench.None"));
    std::printf("Main thread per output frame, two SDI outputs (mock cards) and one frame-sharing output, "
                "half-float canvas, %lld s per phase; budget a quarter of a 16.7 ms frame\n",
                static_cast<long long>(phase.count() / 1000));
    for (const Size& size : {Size{"1080p", 1920, 1080, "1080p59.94"}, Size{"2160p", 3840, 2160, "2160p59.94"}})
        runSize(size, phase, inhibitor);
    return 0;
}
