// GO to first program frame: a playlist manager on real players whose
// display links tick at 60 Hz on steady_clock, taking cues of a 1920x1080
// clip (H.264, then HAP Q) one after another. For each GO the time from
// take() to the first frame the incoming slot receives is reported as a
// ratio to one frame interval, 1/60 s (mean, 95th percentile and maximum;
// goal <= 1). Then the main-thread time of a GO of a 3840x2160 PNG still,
// which is decoded on the main thread, against 16.7 ms.
//
// The media are made with the ffmpeg command line into a temporary folder
// before any timing. Usage: tv_bench_playout_go [--gos N] (default 20).

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/NullAudioBackend.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/ProgramRenderer.h"
#include "RealPlayers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tv::model::ActiveBuffer;

constexpr double kTickRate = 60.0;
constexpr double kFrameInterval = 1.0 / kTickRate;  // seconds

// Notes the time of the first frame each slot receives after arm().
class FirstFrameRenderer final : public tv::playout::ProgramRenderer {
public:
    void syncRenderState() override {}
    void beginTransition(ActiveBuffer, ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<tv::media::PixelBuffer>, ActiveBuffer slot, double,
                            std::uint64_t generation) override
    {
        const std::lock_guard lock(mutex_);
        if (slot == armedSlot_ && generation >= armedGeneration_ && firstFrame_ == 0.0)
            firstFrame_ = tv::platform::steadySeconds();
    }
    void clearProgramFrame(ActiveBuffer, std::uint64_t) override {}

    void arm(ActiveBuffer slot, std::uint64_t generation)
    {
        const std::lock_guard lock(mutex_);
        armedSlot_ = slot;
        armedGeneration_ = generation;
        firstFrame_ = 0.0;
    }
    [[nodiscard]] double firstFrame()
    {
        const std::lock_guard lock(mutex_);
        return firstFrame_;
    }

private:
    std::mutex mutex_;
    ActiveBuffer armedSlot_ = ActiveBuffer::a;
    std::uint64_t armedGeneration_ = 0;
    double firstFrame_ = 0.0;
};

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

void report(const char* name, std::vector<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    double mean = 0.0;
    for (const double r : ratios)
        mean += r;
    mean /= double(ratios.size());
    const double p95 = ratios[std::min(ratios.size() - 1, size_t(double(ratios.size()) * 0.95))];
    std::printf("%s: GO to first program frame / frame interval: mean %.2f, p95 %.2f, max %.2f over %zu GOs "
                "(goal <= 1)\n",
                name, mean, p95, ratios.back(), ratios.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int gos = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--gos") == 0)
            gos = std::max(2, std::atoi(argv[i + 1]));
    }

    QTemporaryDir folder;
    const QString h264 = QDir(folder.path()).filePath(QStringLiteral("h264_1080p.mp4"));
    const QString hapQ = QDir(folder.path()).filePath(QStringLiteral("hapq_1080p.mov"));
    const QString still = QDir(folder.path()).filePath(QStringLiteral("still_4k.png"));
    const std::string source =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2 ";
    if (!run(source + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + h264.toStdString() + "'") ||
        !run(source + "-c:v hap -format hap_q '" + hapQ.toStdString() + "'") ||
        !run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=3840x2160 -frames:v 1 '" +
             still.toStdString() + "'")) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }

    tv::bench::RealPlayers players(kTickRate);
    FirstFrameRenderer renderer;
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.renderer = &renderer;
    players.serve(services);
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);
    tv::playout::PlaybackEngine& engine = manager.playbackEngine();

    for (const auto& [name, path] : {std::pair{"H.264 1080p", h264}, std::pair{"HAP Q 1080p", hapQ}}) {
        std::vector<double> ratios;
        tv::model::PlaylistItem cue(QUrl::fromLocalFile(path), QString::fromLatin1(name), tv::model::MediaType::video);
        for (int i = 0; i < gos; ++i) {
            const ActiveBuffer incoming =
                engine.activeBufferSide() == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
            // stopBuffer raises the slot's generation by one before the load.
            renderer.arm(incoming, engine.slotGeneration(incoming) + 1);
            manager.setSelectedItem(cue);
            const double start = tv::platform::steadySeconds();
            engine.take();
            QElapsedTimer wait;
            wait.start();
            while (renderer.firstFrame() == 0.0 && wait.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (renderer.firstFrame() > 0.0)
                ratios.push_back((renderer.firstFrame() - start) / kFrameInterval);
            QEventLoop settle;
            QTimer::singleShot(100, &settle, &QEventLoop::quit);
            settle.exec();
        }
        if (ratios.empty()) {
            std::printf("%s: no first frame arrived\n", name);
            continue;
        }
        report(name, ratios);
    }

    std::vector<double> stillMillis;
    tv::model::PlaylistItem image(QUrl::fromLocalFile(still), QStringLiteral("4K still"), tv::model::MediaType::image);
    for (int i = 0; i < gos; ++i) {
        manager.setSelectedItem(image);
        QElapsedTimer timer;
        timer.start();
        engine.take();
        stillMillis.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(stillMillis.begin(), stillMillis.end());
    std::printf("4K PNG still: main-thread time of a GO: median %.1f ms, max %.1f ms against 16.7 ms\n",
                stillMillis[stillMillis.size() / 2], stillMillis.back());
    engine.stopAll();
    return 0;
}
