// Cut joins on air: a playlist manager on real players (their display links
// at 60 Hz on steady_clock) and the real master program renderer, whose
// render ticks this program gives at 60 Hz, one after another on the steady
// clock; after each tick the master frame on the frame bus is read back. The
// clips are the numbered clips of scripts/fixtures.d/numbered.sh (every
// frame one flat colour naming its clip and frame), in H.264 and in HAP.
//
// Reported per codec, over --joins joins each:
// - GO: a cue is taken every 15 ticks from a preview loaded with it; black
//   ticks between the outgoing clip's last tick and the incoming clip's
//   first (goal 0), and GO to the first tick showing the incoming clip, in
//   ticks (goal <= 1 at the 99th percentile; 1 means the first render tick
//   after the GO);
// - GO, file opened: the same cues taken from 0.1 s in, where the preview
//   does not stand, so the program player opens the file first: black
//   ticks (goal 0) and GO to the first frame (no goal: the decoder's time);
// - auto-follow: linked cues with a 0.25 s out point follow one another;
//   black ticks at each join (goal 0).
// Ticks showing neither clip nor black (a stale or foreign frame) are
// counted as "other". The load average is printed at the start and end.
//
// Needs a display (run under scripts/test-env.sh). Usage:
//   tv_bench_playout_cut_joins [--joins N] [--size WxH] [--media DIR]
//                              [--script PATH]
// Without --media the clips are made into a temporary folder with the
// fixture script (default scripts/fixtures.d/numbered.sh, relative to the
// current folder: run from the checkout).

#include "audio/MasterAudioEngine.h"
#include "devices/NDIOutputManager.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/MediaEnginePlayer.h"
#include "media/ProgramLayerID.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/UserDefaults.h"
#include "playout/MasterRendererAdapter.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "support/NumberedFrames.h"
#include "RealPlayers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tv::test::NumberedPicture;

constexpr double kTickRate = 60.0;
constexpr int kTicksBetweenGOs = 15;
constexpr double kFollowOutPoint = 0.25;  // seconds

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().toStdString();
}

// What one render tick put on air.
struct Tick {
    bool black = false;
    int clip = -1;  // -1: black or not a numbered frame
    int frame = -1;
};

// Gives the renderer its ticks at 60 Hz and reads back what each put on air.
class Ticker {
public:
    Ticker(tv::devices::NDIOutputManager& renderer, std::shared_ptr<tv::platform::ManualTickSource> ticks,
           tv::media::FrameBus& bus)
        : renderer_(renderer), ticks_(std::move(ticks)), bus_(bus)
    {
        bus_.subscribe(tv::media::ProgramLayerID::masterCanvas(), subscriber_,
                       [this](const tv::media::MasterVideoFrame& frame) {
                           const std::lock_guard lock(mutex_);
                           latest_ = frame.pixelBuffer();
                       });
        start_ = std::chrono::steady_clock::now();
    }
    ~Ticker() { bus_.unsubscribe(tv::media::ProgramLayerID::masterCanvas(), subscriber_); }

    // Runs the next tick at its time (events are processed while waiting)
    // and returns what it put on air.
    Tick next()
    {
        const auto due = start_ + std::chrono::nanoseconds(std::int64_t(double(count_ + 1) * 1e9 / kTickRate));
        while (std::chrono::steady_clock::now() < due) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (std::chrono::steady_clock::now() + std::chrono::milliseconds(1) < due)
                QThread::usleep(300);
        }
        // A late tick is run at once; the schedule does not catch up in bursts.
        if (std::chrono::steady_clock::now() - due > std::chrono::milliseconds(50))
            start_ = std::chrono::steady_clock::now() -
                     std::chrono::nanoseconds(std::int64_t(double(count_ + 1) * 1e9 / kTickRate));
        ++count_;
        (void)ticks_->tick();
        renderer_.waitForRenderQueue();
        std::shared_ptr<tv::media::PixelBuffer> frame;
        {
            const std::lock_guard lock(mutex_);
            frame = latest_;
        }
        Tick tick;
        if (!frame)
            return Tick{true, -1, -1};
        const NumberedPicture picture = tv::test::readNumberedPicture(*frame);
        tick.black = picture.black;
        if (picture.frame) {
            tick.clip = picture.frame->clip;
            tick.frame = picture.frame->frame;
        }
        return tick;
    }

private:
    tv::devices::NDIOutputManager& renderer_;
    std::shared_ptr<tv::platform::ManualTickSource> ticks_;
    tv::media::FrameBus& bus_;
    const QUuid subscriber_ = QUuid::createUuid();
    std::mutex mutex_;
    std::shared_ptr<tv::media::PixelBuffer> latest_;
    std::chrono::steady_clock::time_point start_;
    std::int64_t count_ = 0;
};

// One join: the ticks from the outgoing clip's last tick (exclusive) to the
// incoming clip's first (exclusive), and, for a GO, the ticks from the GO
// to the incoming clip's first tick.
struct Join {
    int black = 0;
    int other = 0;
    int goToFirstFrame = -1;
};

void printDistribution(const char* what, std::vector<int> values, const char* goal)
{
    if (values.empty()) {
        std::printf("  %-34s no joins\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::map<int, int> histogram;
    for (const int v : values)
        ++histogram[v];
    auto at = [&](double q) { return values[std::min(values.size() - 1, std::size_t(double(values.size()) * q))]; };
    std::printf("  %-34s p50 %d, p99 %d, max %d over %zu (%s); histogram:", what, at(0.5), at(0.99), values.back(),
                values.size(), goal);
    for (const auto& [value, count] : histogram)
        std::printf(" %d:%d", value, count);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int joins = 100;
    QString size = QStringLiteral("1920x1080");
    QString media;
    QString script = QStringLiteral("scripts/fixtures.d/numbered.sh");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--joins") == 0)
            joins = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0)
            size = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--media") == 0)
            media = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--script") == 0)
            script = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir folder;
    if (media.isEmpty()) {
        media = folder.path();
        const std::string command = "bash '" + script.toStdString() + "' '" + media.toStdString() + "' " +
                                    size.toStdString() + " 1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the fixture script could not make the clips: %s\n", command.c_str());
            return 1;
        }
    }
    auto clipURL = [&](int clip, const char* extension) {
        return QUrl::fromLocalFile(QDir(media).filePath(
            QStringLiteral("numbered/clip%1_%2_1s.%3").arg(clip).arg(size, QString::fromLatin1(extension))));
    };

    std::printf("load average at the start: %s\n", loadAverage().c_str());

    tv::bench::RealPlayers players(kTickRate);

    tv::media::FrameBus bus{nullptr};
    auto renderTicks = std::make_shared<tv::platform::ManualTickSource>();
    tv::devices::NDIOutputManager::Options rendererOptions;
    rendererOptions.tickSource = renderTicks;
    rendererOptions.frameBus = &bus;
    rendererOptions.defaults = players.defaults();
    tv::devices::NDIOutputManager renderer(rendererOptions);

    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.renderer = nullptr;
    players.serve(services);
    services.defaults = players.defaults();
    services.isTestHarness = true;
    services.make.renderer = [&renderer](tv::playout::PlaylistManager& hub) {
        auto adapter = std::make_unique<tv::playout::MasterRendererAdapter>(renderer, nullptr);
        adapter->attach(&hub);
        return adapter;
    };
    tv::playout::PlaylistManager hub(services);
    standIns.attach(&hub);
    tv::playout::PlaybackEngine& engine = hub.playbackEngine();
    Ticker ticker(renderer, renderTicks, bus);

    // The cues of one run: clip i mod 4 for cue i.
    auto cues = [&](const char* extension, bool linked) {
        std::vector<tv::model::PlaylistItem> items;
        for (int i = 0; i <= joins; ++i) {
            tv::model::PlaylistItem cue(clipURL(i % 4, extension), QStringLiteral("Cue %1").arg(i),
                                        tv::model::MediaType::video);
            cue.duration = 1.0;
            cue.holdLastFrame = true;
            if (linked) {
                cue.isLinked = true;
                cue.outPoint = kFollowOutPoint;
            }
            items.push_back(cue);
        }
        return items;
    };
    auto settle = [&](int ticks) {
        for (int i = 0; i < ticks; ++i)
            (void)ticker.next();
    };
    auto endShow = [&] {
        hub.playoutStateMachine().endAll();
        settle(90);
    };

    for (const auto& [codec, extension] : {std::pair{"H.264", "mp4"}, std::pair{"HAP", "mov"}}) {
        std::printf("%s %s, %d joins each\n", codec, size.toStdString().c_str(), joins);

        // A GO every kTicksBetweenGOs ticks. From the preview, which stands
        // at the cue's in point by then; or of the same cue from 0.1 s in,
        // where the preview does not stand, so the program player has to
        // open the file before it has a picture.
        auto runGOs = [&](bool fromPreview) {
            std::vector<Join> joined;
            const auto items = cues(extension, false);
            hub.setItems(items);
            hub.playoutStateMachine().loadCue(items[0]);
            settle(30);
            engine.take();
            // The first clip on air before the first join is measured.
            for (int t = 0; t < 120 && ticker.next().clip != 0; ++t) {
            }
            settle(kTicksBetweenGOs);
            for (int i = 1; i <= joins; ++i) {
                const int outgoing = (i - 1) % 4;
                const int incoming = i % 4;
                if (fromPreview) {
                    engine.take();
                } else {
                    auto later = items[std::size_t(i)];
                    later.inPoint = 0.1;
                    engine.loadProgramCue(later);
                }
                Join join;
                for (int t = 1; t <= 120; ++t) {
                    const Tick tick = ticker.next();
                    if (tick.clip == incoming) {
                        join.goToFirstFrame = t;
                        break;
                    }
                    if (tick.black)
                        ++join.black;
                    else if (tick.clip != outgoing)
                        ++join.other;
                }
                joined.push_back(join);
                settle(kTicksBetweenGOs - std::max(join.goToFirstFrame, 0));
            }
            endShow();
            return joined;
        };
        const std::vector<Join> goJoins = runGOs(true);
        const std::vector<Join> openingJoins = runGOs(false);

        // Auto-follow: linked cues with a short out point.
        std::vector<Join> followJoins;
        {
            const auto items = cues(extension, true);
            hub.setItems(items);
            hub.playoutStateMachine().loadCue(items[0]);
            settle(30);
            engine.take();
            int current = -1;
            int onAirCues = 0;
            Join join;
            const int limit = int(double(joins + 2) * (kFollowOutPoint + 0.5) * kTickRate);
            for (int t = 0; t < limit && onAirCues <= joins; ++t) {
                const Tick tick = ticker.next();
                if (tick.clip >= 0 && tick.clip != current) {
                    if (current >= 0)
                        followJoins.push_back(join);
                    join = Join{};
                    current = tick.clip;
                    ++onAirCues;
                } else if (current >= 0 && tick.black) {
                    ++join.black;
                } else if (current >= 0 && tick.clip < 0) {
                    ++join.other;
                }
            }
            endShow();
        }

        auto column = [](const std::vector<Join>& joins, int Join::*field) {
            std::vector<int> values;
            for (const Join& join : joins) {
                if (join.*field >= 0)
                    values.push_back(join.*field);
            }
            return values;
        };
        auto missing = [](const std::vector<Join>& joins) {
            return long(std::count_if(joins.begin(), joins.end(), [](const Join& j) { return j.goToFirstFrame < 0; }));
        };
        printDistribution("GO: black ticks at the join", column(goJoins, &Join::black), "goal 0");
        printDistribution("GO: other ticks at the join", column(goJoins, &Join::other), "goal 0");
        printDistribution("GO to first program frame, ticks", column(goJoins, &Join::goToFirstFrame),
                          "goal p99 <= 1");
        printDistribution("GO, file opened: black ticks", column(openingJoins, &Join::black), "goal 0");
        printDistribution("GO, file opened: other ticks", column(openingJoins, &Join::other), "goal 0");
        printDistribution("GO, file opened: to first frame", column(openingJoins, &Join::goToFirstFrame),
                          "no goal");
        if (missing(goJoins) + missing(openingJoins) > 0)
            std::printf("  GO: %ld joins never showed the incoming clip within 2 s\n",
                        missing(goJoins) + missing(openingJoins));
        printDistribution("auto-follow: black ticks at the join", column(followJoins, &Join::black), "goal 0");
        printDistribution("auto-follow: other ticks at the join", column(followJoins, &Join::other), "goal 0");
    }
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    engine.stopAll();
    standIns.attach(nullptr);
    return 0;
}
