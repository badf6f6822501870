// Timed program transitions on the real clock: a playlist manager on its
// real QTimer step scheduler and steady_clock runs N dissolves between wait
// cues. The renderer stand-in ends each ramp exactly when its length has
// passed on steady_clock, as the master renderer does from its frame time
// stamps. Reported: the release delay (the engine's completion minus the
// ramp's end) against the engine's 16 ms poll interval, as the mean, 95th
// percentile and maximum in polls (goal: at most 2), and the completions
// the engine had to force at its deadline (goal: 0).
//
// Usage: tv_bench_playout_transitions [--count N] [--seconds D]
// (defaults 40 transitions of 0.2 s).

#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutSettings.h"
#include "playout/ProgramRenderer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using tv::model::ActiveBuffer;

// Ends the ramp when its length has passed since beginTransition.
class RampRenderer final : public tv::playout::ProgramRenderer {
public:
    void syncRenderState() override {}
    void beginTransition(ActiveBuffer, ActiveBuffer, double duration, double fadeIn, const QString&, bool) override
    {
        rampEnd = tv::platform::steadySeconds() + std::max(duration, fadeIn);
        active = true;
        awaitingCompletion = true;
    }
    void completeTransition() override
    {
        if (awaitingCompletion)
            completions.push_back(tv::platform::steadySeconds() - rampEnd);
        awaitingCompletion = false;
        active = false;
    }
    bool isTransitionActive() override
    {
        if (active && tv::platform::steadySeconds() >= rampEnd)
            active = false;
        return active;
    }
    void submitProgramFrame(std::shared_ptr<tv::media::PixelBuffer>, ActiveBuffer, double, std::uint64_t) override {}
    void clearProgramFrame(ActiveBuffer, std::uint64_t) override {}

    double rampEnd = 0.0;
    bool active = false;
    bool awaitingCompletion = false;
    std::vector<double> completions;  // seconds after the ramp's end, forced ones included
};

class Dissolve final : public tv::playout::PlayoutSettings {
public:
    explicit Dissolve(double seconds) : seconds_(seconds) {}
    QString transitionType() override { return QStringLiteral("dissolve"); }
    double transitionDuration() override { return seconds_; }

private:
    double seconds_;
};

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 40;
    double seconds = 0.2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--count") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.05, std::atof(argv[i + 1]));
    }

    RampRenderer renderer;
    Dissolve settings(seconds);
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.renderer = &renderer;
    services.settings = &settings;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);

    std::vector<tv::model::PlaylistItem> items;
    for (int i = 0; i < 2; ++i) {
        tv::model::PlaylistItem cue(QUrl(), QStringLiteral("wait %1").arg(i), tv::model::MediaType::wait);
        cue.duration = 3600.0;
        items.push_back(cue);
    }
    manager.setItems(items);
    tv::playout::PlaybackEngine& engine = manager.playbackEngine();

    int forced = 0;
    const double deadline = seconds + tv::playout::PlaybackEngine::kTransitionCompletionGrace;
    for (int i = 0; i < count; ++i) {
        manager.setSelectedItem(items[size_t(i % 2)]);
        engine.take();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!engine.isTransitioning())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        if (renderer.completions.back() >= deadline - seconds - 0.001)
            ++forced;
    }

    std::vector<double> polls;
    const double interval = std::chrono::duration<double>(tv::playout::PlaybackEngine::kTransitionPollInterval).count();
    for (const double d : renderer.completions)
        polls.push_back(d / interval);
    std::sort(polls.begin(), polls.end());
    double mean = 0.0;
    for (const double p : polls)
        mean += p;
    mean /= double(polls.size());
    const double p95 = polls[std::min(polls.size() - 1, size_t(double(polls.size()) * 0.95))];
    std::printf("transitions: %d of %.3f s (dissolve)\n", count, seconds);
    std::printf("release after the ramp's end, in 16 ms polls: mean %.2f, p95 %.2f, max %.2f (goal <= 2)\n", mean, p95,
                polls.back());
    std::printf("forced completions: %d (goal 0)\n", forced);
    return 0;
}
