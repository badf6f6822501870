// Loop joins: one looping program cue on a playlist manager with real
// players whose display links tick at 60 Hz on steady_clock, for a clip whose
// frames carry their frame number in colour (H.264, then HAP Q; made by
// scripts/fixtures.d/loops.sh into a temporary folder before any timing).
// Every frame the program renderer receives is noted with its arrival time.
// Reported per codec over the loop points: the longest hold of a frame at a
// loop point (the last frame until the first comes back, and the first until
// the second), as a ratio to one frame period (goal <= 1); the mean and
// the distribution of those holds in ms; frames received per pass (goal:
// exactly the clip's frames); and, for comparison, the longest hold inside
// the passes, which is the tick's own jitter.
//
// Usage: tv_bench_playout_loops [--loops N] [--frames F] [--fps R] [--size WxH]
// (defaults 100 loops of 30 frames at 30 fps, 1280x720).

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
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
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using tv::model::ActiveBuffer;

constexpr double kTickRate = 60.0;

// The number a frame of loops.sh carries: red, green and blue each hold four
// bits in steps of 16 from 8.
int frameNumber(const tv::media::PixelBuffer& buffer)
{
    const std::uint8_t* pixel = buffer.row(buffer.height() / 2) + 4 * (buffer.width() / 2);  // BGRA
    auto nibble = [](std::uint8_t v) { return std::clamp(int(std::lround((double(v) - 8.0) / 16.0)), 0, 15); };
    return nibble(pixel[2]) + 16 * nibble(pixel[1]) + 256 * nibble(pixel[0]);
}

struct Arrival {
    double time = 0.0;
    int frame = 0;
};

// Notes every program frame with its arrival time and number.
class RecordingRenderer final : public tv::playout::ProgramRenderer {
public:
    void syncRenderState() override {}
    void beginTransition(ActiveBuffer, ActiveBuffer, double, double, const QString&, bool) override {}
    void completeTransition() override {}
    bool isTransitionActive() override { return false; }
    void submitProgramFrame(std::shared_ptr<tv::media::PixelBuffer> buffer, ActiveBuffer, double,
                            std::uint64_t) override
    {
        const double now = tv::platform::steadySeconds();
        const int frame = frameNumber(*buffer);
        const std::lock_guard lock(mutex_);
        arrivals_.push_back({now, frame});
    }
    void clearProgramFrame(ActiveBuffer, std::uint64_t) override {}

    [[nodiscard]] std::vector<Arrival> take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(arrivals_, {});
    }
    [[nodiscard]] int passesStarted()
    {
        const std::lock_guard lock(mutex_);
        int n = 0;
        for (std::size_t i = 1; i < arrivals_.size(); ++i)
            n += arrivals_[i].frame == 0 && arrivals_[i - 1].frame != 0 ? 1 : 0;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

void report(const char* name, const std::vector<Arrival>& arrivals, int frames, double fps)
{
    const double period = 1.0 / fps;
    std::vector<double> joinHolds;  // seconds: last frame until the first, first until the second
    std::vector<int> perPass;
    double innerHold = 0.0;
    int count = 0;
    bool started = false;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        const Arrival& a = arrivals[i - 1];
        const Arrival& b = arrivals[i];
        const bool passStart = b.frame == 0 && a.frame != 0;
        if (passStart) {
            if (started)
                perPass.push_back(count);
            started = true;
            count = 0;
            joinHolds.push_back(b.time - a.time);
            if (i + 1 < arrivals.size())
                joinHolds.push_back(arrivals[i + 1].time - b.time);
        } else if (started && a.frame != 0 && b.frame != 0) {
            innerHold = std::max(innerHold, b.time - a.time);
        }
        if (started)
            ++count;
    }
    if (joinHolds.empty()) {
        std::printf("%s: no loop point reached\n", name);
        return;
    }
    double mean = 0.0;
    for (const double h : joinHolds)
        mean += h;
    mean /= double(joinHolds.size());
    const double longest = *std::max_element(joinHolds.begin(), joinHolds.end());
    const int over = int(std::count_if(joinHolds.begin(), joinHolds.end(),
                                       [&](double h) { return h > period * 1.0001; }));
    // In display ticks, which is what a viewer sees: a frame period is a
    // whole number of them at 30 or 60 fps, and a hold of one period plus
    // the tick's own jitter still rounds to it.
    const double tick = 1.0 / kTickRate;
    const long longestTicks = std::lround(longest / tick);
    const int overTicks = int(std::count_if(joinHolds.begin(), joinHolds.end(), [&](double h) {
        return std::lround(h / tick) > std::lround(period / tick);
    }));
    const int fewest = perPass.empty() ? 0 : *std::min_element(perPass.begin(), perPass.end());
    const int most = perPass.empty() ? 0 : *std::max_element(perPass.begin(), perPass.end());
    std::printf("%s: %zu loop points; longest hold at a loop point / frame period %.2f (goal <= 1), "
                "holds at loop points mean %.1f ms, p50 %.1f, p95 %.1f, max %.1f ms, %d of %zu longer than "
                "%.1f ms; in ticks: longest %ld, %d longer than %ld; frames per pass %d-%d (clip %d); longest hold "
                "inside a pass %.1f ms\n",
                name, perPass.size() + 1, longest / period, mean * 1e3, percentile(joinHolds, 0.5) * 1e3,
                percentile(joinHolds, 0.95) * 1e3, longest * 1e3, over, joinHolds.size(), period * 1e3, longestTicks,
                overTicks, std::lround(period / tick), fewest,
                most, frames, innerHold * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int loops = 100;
    int frames = 30;
    int fps = 30;
    std::string size = "1280x720";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--loops") == 0)
            loops = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::clamp(std::atoi(argv[i + 1]), 2, 4096);
        else if (std::strcmp(argv[i], "--fps") == 0)
            fps = std::clamp(std::atoi(argv[i + 1]), 1, 120);
        else if (std::strcmp(argv[i], "--size") == 0)
            size = argv[i + 1];
    }

    // The fixture script: under TV_SOURCE_DIR when set, else in the first
    // folder above this program that holds it (the build folder's checkout).
    QString script;
    const QString relative = QStringLiteral("scripts/fixtures.d/loops.sh");
    if (const QByteArray root = qgetenv("TV_SOURCE_DIR"); !root.isEmpty()) {
        script = QDir(QString::fromLocal8Bit(root)).filePath(relative);
    } else {
        for (QDir dir(QCoreApplication::applicationDirPath()); script.isEmpty(); ) {
            if (dir.exists(relative))
                script = dir.filePath(relative);
            else if (!dir.cdUp())
                break;
        }
    }
    if (script.isEmpty() || !QFileInfo::exists(script)) {
        std::fprintf(stderr, "scripts/fixtures.d/loops.sh not found; set TV_SOURCE_DIR to the checkout\n");
        return 1;
    }
    QTemporaryDir folder;
    const std::string command = "bash '" + script.toStdString() + "' '" + folder.path().toStdString() + "' " +
                                std::to_string(frames) + " " + std::to_string(fps) + " " + size;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "loops.sh could not make the clips\n");
        return 1;
    }
    const QDir clips(folder.path() + QStringLiteral("/loops"));

    tv::bench::RealPlayers players(kTickRate);
    RecordingRenderer renderer;
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.renderer = &renderer;
    players.serve(services);
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);
    tv::playout::PlaybackEngine& engine = manager.playbackEngine();

    std::printf("%d loops of %d frames at %d fps, %s, 60 Hz display links\n", loops, frames, fps, size.c_str());
    for (const auto& [name, file] : {std::pair{"H.264", "count_h264.mp4"}, std::pair{"HAP Q", "count_hapq.mov"}}) {
        tv::model::PlaylistItem cue(QUrl::fromLocalFile(clips.filePath(QString::fromLatin1(file))),
                                    QString::fromLatin1(name), tv::model::MediaType::video);
        cue.isLooping = true;
        cue.duration = double(frames) / fps;
        manager.setSelectedItem(cue);
        (void)renderer.take();
        engine.take();
        // One pass more than asked for, so that the last loop point has a
        // frame after it; ten clip lengths more than asked for at most.
        QElapsedTimer wait;
        wait.start();
        const double limitMs = (loops + 10) * 1000.0 * frames / fps + 10000.0;
        while (renderer.passesStarted() < loops + 1 && double(wait.elapsed()) < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        engine.stopAll();
        std::vector<Arrival> arrivals = renderer.take();
        // The cue's own start is no loop point: count from its first frame.
        report(name, arrivals, frames, fps);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return 0;
}
