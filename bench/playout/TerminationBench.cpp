// The orderly quit of a running show: a hub on the real master program
// renderer (its 60 Hz render timer running on the display's GPU) with a
// wait cue on air in one program buffer and a second one taken into the
// other under a 2 s dissolve that is still running, then
// prepareForTermination. Each run builds a new hub.
//
// Reported: the time prepareForTermination takes to return, median and
// maximum over the runs, against six frame intervals at 60 Hz (100 ms,
// goal <= 1). Odd runs time the master renderer's own shutdown separately
// first, to attribute the time. The release of the hub after the quit is
// timed too: the renderer's teardown waits for a pass still in flight.
// Needs a display (run under scripts/test-env.sh).
//
// Usage: tv_bench_playout_termination [--runs N] (default 20).

#include "devices/CachedProgramPictures.h"
#include "devices/NDIOutputManager.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UserDefaults.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;  // seconds
constexpr double kBudget = 6 * kFrameInterval;  // seconds
constexpr double kDissolve = 2.0;               // seconds: still running when the quit comes
constexpr int kSettleMs = 200;                  // lets the renderer run a few passes first

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

class Dissolve final : public tv::playout::PlayoutSettings {
public:
    QString transitionType() override { return QStringLiteral("dissolve"); }
    double transitionDuration() override { return kDissolve; }
};

void pump(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    int runs = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    Dissolve dissolve;
    std::vector<double> times;          // whole prepareForTermination
    std::vector<double> rendererTimes;  // the renderer's shutdown alone
    std::vector<double> restTimes;      // prepareForTermination after it
    std::vector<double> teardownTimes;  // releasing the hub afterwards
    int transitionsRunning = 0;
    for (int run = 0; run < runs; ++run) {
        tv::playout::NullPlayoutServices standIns;
        tv::playout::PlayoutServices services = standIns.services();
        services.renderer = nullptr;
        services.settings = &dissolve;
        services.audio.deviceListSource = &devices;
        services.audio.deviceMonitor = &monitor;
        services.audio.defaults = defaults.get();
        services.defaults = defaults.get();
        services.isTestHarness = true;
        services.make.renderer = [](tv::playout::PlaylistManager& hub) {
            tv::devices::NDIOutputManager::Options options;
            options.pictures = std::make_shared<tv::devices::CachedProgramPictures>();
            auto renderer = std::make_unique<tv::playout::MasterRendererAdapter>(
                std::make_unique<tv::devices::NDIOutputManager>(options));
            renderer->attach(&hub);
            return renderer;
        };
        auto owned = std::make_unique<tv::playout::PlaylistManager>(services);
        tv::playout::PlaylistManager& hub = *owned;
        standIns.attach(&hub);
        tv::model::PlaylistItem first(QUrl(), QStringLiteral("Walk-in"), tv::model::MediaType::wait);
        first.duration = 600.0;
        tv::model::PlaylistItem second(QUrl(), QStringLiteral("Opening"), tv::model::MediaType::wait);
        second.duration = 600.0;
        hub.setItems({first, second});
        hub.playbackEngine().loadProgramCue(first);
        pump(kSettleMs);
        hub.playbackEngine().loadProgramCue(second);
        pump(kSettleMs);
        if (hub.services().renderer->isTransitionActive() || hub.playbackEngine().isTransitioning())
            ++transitionsRunning;

        const bool attribute = run % 2 == 1;
        QElapsedTimer timer;
        double rendererShutdown = 0.0;
        if (attribute) {
            timer.start();
            hub.services().renderer->shutdown();
            rendererShutdown = double(timer.nsecsElapsed()) * 1e-9;
        }
        timer.start();
        hub.prepareForTermination();
        const double rest = double(timer.nsecsElapsed()) * 1e-9;
        if (attribute) {
            restTimes.push_back(rest);
            rendererTimes.push_back(rendererShutdown);
        } else {
            times.push_back(rest);
        }
        // The teardown that follows the quit waits for a pass still in flight.
        timer.start();
        owned.reset();
        standIns.attach(nullptr);
        teardownTimes.push_back(double(timer.nsecsElapsed()) * 1e-9);
    }
    std::printf("runs %d (transition running at the quit in %d)\n", runs, transitionsRunning);
    const auto print = [](const char* what, std::vector<double> values) {
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        std::printf("%-44s median %8.3f ms, max %8.3f ms; max / six frames %.3f (goal <= 1)\n", what,
                    values[values.size() / 2] * 1e3, values.back() * 1e3, values.back() / kBudget);
    };
    print("prepareForTermination", times);
    print("  the master renderer's shutdown alone", rendererTimes);
    print("  prepareForTermination after it", restTimes);
    print("releasing the hub after the quit", teardownTimes);
    return 0;
}
