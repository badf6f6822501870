// A clip looping in one player the way the playout engine loops a cue: on
// the end notice (queued, as the engine receives it) seek back to the start
// and play on from the seek's completion. Across several loop points every
// frame must be handed on once, at the first tick at or after its time on
// one unbroken timeline: the first frame of a pass follows the last frame of
// the one before after one frame period, neither early nor held. Ticks are
// manual, 16.7 ms apart (never on a frame boundary of the 25 fps clips), and
// the host clock stands still while the main thread loops, so what is shown
// does not depend on the machine's load (scripts/fixtures.d/loops.sh).

#include "media/GreyFrameFixtures.h"
#include "media/MediaDemuxer.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

namespace {

using tv::media::MediaEnginePlayer;
using tv::media::SampleTime;
using tv::media::VideoSample;
using tv::test::PlayerHarness;
using tv::test::waitUntil;

constexpr int kPassFrames = 30;          // per pass
constexpr double kPassFramePeriod = 0.04;  // 25 fps
constexpr double kLoopTickPeriod = 0.0167;

// A frame goes out at the refresh nearest its time (the first refresh at or
// after it less half a refresh): a tick that wakes a little early must not
// hold it back a whole refresh.
double nearestTick(double due)
{
    return std::max(std::ceil((due - kLoopTickPeriod / 2) / kLoopTickPeriod - 1e-9), 0.0) * kLoopTickPeriod;
}
constexpr double kLoopHostStart = 1.0;
constexpr int kLoopCount = 3;

QUrl loopFixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/loops/") + QString::fromLatin1(name));
}

struct ShownFrame {
    double host = 0.0;
    int frame = 0;
    const void* buffer = nullptr;
};

struct LoopCase {
    const char* file;
    friend void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.file; }
};

class MediaEnginePlayerLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(MediaEnginePlayerLoop, ShowsEveryFrameOnceAtItsTimeAcrossLoopPoints)
{
    tv::test::makeGpuDeviceBeforeHAPPlays(GetParam().file);
    PlayerHarness h;
    auto player = h.makePlayer();
    std::atomic<double> host{kLoopHostStart};
    std::mutex shownLock;
    std::vector<ShownFrame> shown;
    player->setOnFrameRendered([&](const VideoSample& sample) {
        const std::lock_guard lock(shownLock);
        shown.push_back({host.load(), tv::test::frameNumber(sample), sample.buffer.get()});
    });
    int restarts = 0;
    std::weak_ptr<MediaEnginePlayer> weak = player;
    QObject context;
    QObject::connect(
        player.get(), &MediaEnginePlayer::didPlayToEndTime, &context,
        [&, weak](MediaEnginePlayer*) {
            if (const auto p = weak.lock()) {
                p->seek(SampleTime{0, 1000}, [&, weak](bool) {
                    ++restarts;
                    if (const auto again = weak.lock())
                        again->setRate(1.0F);
                });
            }
        },
        Qt::QueuedConnection);

    player->prepare(loopFixture(GetParam().file), std::nullopt, SampleTime{0, 1000});
    // A tick asks for the next pass's start once the file's duration is
    // known: known before the first tick, every pass asks from its start on.
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value() && player->duration() > 0.0; }));
    player->setRate(1.0F);

    const int wanted = kLoopCount * kPassFrames + 1;  // into the fourth pass
    for (int k = 0;; ++k) {
        {
            const std::lock_guard lock(shownLock);
            if (static_cast<int>(shown.size()) > wanted + 1)
                break;
        }
        ASSERT_LT(k, 1000);
        host.store(kLoopHostStart + k * kLoopTickPeriod);
        // A paused link means the player has ended and the loop's seek has
        // not played it on yet: the host clock waits with it.
        if (!h.tick(host.load())) {
            ASSERT_TRUE(waitUntil([&] { return player->rate() > 0.0F; }));
            ASSERT_TRUE(h.tick(host.load()));
        }
        // The end notice, the engine's handler and the seek's completion are
        // queued one behind the other: let them all run at this tick's time.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        if (player->currentTime() > 0.5 && !player->isItemStartPrerolled()) {
            ASSERT_TRUE(waitUntil([&] { return player->isItemStartPrerolled(); }));
        }
    }
    EXPECT_GE(restarts, kLoopCount);

    std::vector<ShownFrame> frames;
    {
        const std::lock_guard lock(shownLock);
        frames = shown;
    }
    // The prepared first frame is handed on when it is installed and again
    // by the first tick; nothing after that may be handed on twice.
    ASSERT_GE(frames.size(), 2U);
    ASSERT_EQ(frames[0].buffer, frames[1].buffer);
    frames.erase(frames.begin());
    for (int g = 0; g < wanted; ++g) {
        const auto i = static_cast<std::size_t>(g);
        EXPECT_EQ(frames[i].frame, g % kPassFrames) << "frame " << g << ": a frame repeated or skipped at a loop point";
        const double due = nearestTick(g * kPassFramePeriod);
        EXPECT_NEAR(frames[i].host - kLoopHostStart, due, 1e-6)
            << "frame " << g << " (pass " << g / kPassFrames << ") not shown at the refresh nearest its time";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaEnginePlayerLoop,
                         testing::Values(LoopCase{"count25_h264.mp4"}, LoopCase{"count25_hapq.mov"}));

// The same clips looped by the player itself (setLoop, as the playout
// engine arms a looping cue on air), to the file's end or to an out point
// inside it, while the main thread answers late: it runs only every
// kLateMainTicks ticks (more than the late-frame threshold), and the host
// clock moves on at every tick whatever it does. The link must never pause
// at a loop point, and every frame goes out once, at the first tick at or
// after its time on the unbroken timeline of the passes. The clips are
// shorter than the preroll lead: the start is decoded ahead as soon as the
// load has handed on its first frame, before the first tick.
struct OwnLoopCase {
    const char* file;
    std::optional<double> end;  // the loop's end; none: the file's end
    int passFrames;             // frames shown per pass
    friend void PrintTo(const OwnLoopCase& c, std::ostream* os)
    {
        *os << c.file << " to " << (c.end ? std::to_string(*c.end) : std::string("its end"));
    }
};

class MediaEnginePlayerOwnLoop : public testing::TestWithParam<OwnLoopCase> {};

constexpr int kLateMainTicks = 7;

TEST_P(MediaEnginePlayerOwnLoop, KeepsEveryFrameTimeWhileTheMainThreadAnswersLate)
{
    const OwnLoopCase& c = GetParam();
    const double passLength = c.end.value_or(kPassFrames * kPassFramePeriod);
    tv::test::makeGpuDeviceBeforeHAPPlays(c.file);
    PlayerHarness h;
    auto player = h.makePlayer();
    std::atomic<double> host{kLoopHostStart};
    std::mutex shownLock;
    std::vector<ShownFrame> shown;
    player->setOnFrameRendered([&](const VideoSample& sample) {
        const std::lock_guard lock(shownLock);
        shown.push_back({host.load(), tv::test::frameNumber(sample), sample.buffer.get()});
    });
    // The playout engine's loop: on the end notice seek back to the start,
    // and play on from the seek's completion.
    int restarts = 0;
    std::vector<float> ratesAtEnd;
    std::weak_ptr<MediaEnginePlayer> weak = player;
    QObject context;
    QObject::connect(
        player.get(), &MediaEnginePlayer::didPlayToEndTime, &context,
        [&, weak](MediaEnginePlayer* p) {
            ratesAtEnd.push_back(p->rate());
            p->seek(SampleTime{0, 1000}, [&, weak](bool finished) {
                restarts += finished ? 1 : 0;
                if (const auto again = weak.lock())
                    again->setRate(1.0F);
            });
        },
        Qt::QueuedConnection);

    player->prepare(loopFixture(c.file), std::nullopt, SampleTime{0, 1000});
    player->setLoop(MediaEnginePlayer::Loop{SampleTime{0, 1000}, c.end});
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value() && player->isItemStartPrerolled(); }))
        << "a pass shorter than the preroll lead must have its start decoded ahead before it plays";
    player->setRate(1.0F);

    const int wanted = kLoopCount * c.passFrames + 1;  // into the fourth pass
    for (int k = 0;; ++k) {
        {
            const std::lock_guard lock(shownLock);
            if (static_cast<int>(shown.size()) > wanted + 1)
                break;
        }
        ASSERT_LT(k, 1000);
        host.store(kLoopHostStart + k * kLoopTickPeriod);
        ASSERT_TRUE(h.tick(host.load())) << "the link paused at tick " << k << ": the loop waited for the main thread";
        if (k % kLateMainTicks != 0)
            continue;
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        // Mid-pass, far from any loop point: the next pass's start must be
        // decoded before this pass ends (the pool opens it in real time,
        // which the injected ticks outrun).
        if (player->currentTime() > passLength / 2 && !player->isItemStartPrerolled()) {
            ASSERT_TRUE(waitUntil([&] { return player->isItemStartPrerolled(); }));
        }
    }
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
    EXPECT_GE(restarts, kLoopCount);
    for (const float rate : ratesAtEnd)
        EXPECT_GT(rate, 0.0F) << "a pass of the player's own loop ended with the player paused";

    std::vector<ShownFrame> frames;
    {
        const std::lock_guard lock(shownLock);
        frames = shown;
    }
    ASSERT_GE(frames.size(), 2U);
    ASSERT_EQ(frames[0].buffer, frames[1].buffer);
    frames.erase(frames.begin());
    for (int g = 0; g < wanted; ++g) {
        const auto i = static_cast<std::size_t>(g);
        const int pass = g / c.passFrames;
        const int frame = g % c.passFrames;
        EXPECT_EQ(frames[i].frame, frame) << "frame " << g << ": a frame repeated or skipped at a loop point";
        const double due = pass * passLength + frame * kPassFramePeriod;
        EXPECT_NEAR(frames[i].host - kLoopHostStart, nearestTick(due), 1e-6)
            << "frame " << g << " (pass " << pass << ") not shown at the refresh nearest its time";
    }
}

// 0.6 s ends on a frame boundary (15 frames); 0.5 s inside frame 12, which
// then stays for 0.02 s only.
INSTANTIATE_TEST_SUITE_P(Loops, MediaEnginePlayerOwnLoop,
                         testing::Values(OwnLoopCase{"count25_h264.mp4", std::nullopt, kPassFrames},
                                         OwnLoopCase{"count25_hapq.mov", std::nullopt, kPassFrames},
                                         OwnLoopCase{"count25_h264.mp4", 0.6, 15},
                                         OwnLoopCase{"count25_hapq.mov", 0.5, 13}));

// A loop set while its file was loading opened, probed and decoded its
// start a second time alongside the load, competing with the load's first
// frame (the one a GO waits for). At that frame the pool is drained: only
// the load's open may have happened; the start is decoded after it.
TEST(MediaEnginePlayerOwnLoopStart, IsOpenedOnlyAfterTheLoadsFirstFrame)
{
    for (const std::optional<double> end : {std::optional<double>{}, std::optional<double>{0.6}}) {
        SCOPED_TRACE(end ? "loop to 0.6 s" : "loop to the file's end");
        PlayerHarness h;
        auto player = h.makePlayer();
        std::optional<std::int64_t> opensAtFirstFrame;
        const std::int64_t before = tv::media::MediaDemuxer::processStatistics().filesOpened;
        player->setOnFrameRendered([&](const VideoSample&) {
            if (opensAtFirstFrame)
                return;
            // Whatever the player has put on the pool by now runs to its end.
            QThreadPool::globalInstance()->waitForDone();
            opensAtFirstFrame = tv::media::MediaDemuxer::processStatistics().filesOpened - before;
        });
        player->prepare(loopFixture("count25_h264.mp4"), std::nullopt, SampleTime{0, 1000});
        player->setLoop(MediaEnginePlayer::Loop{SampleTime{0, 1000}, end});
        ASSERT_TRUE(waitUntil([&] { return opensAtFirstFrame.has_value(); }));
        EXPECT_EQ(*opensAtFirstFrame, 1) << "the loop's start was opened before the load's first frame";
        ASSERT_TRUE(waitUntil([&] { return player->isItemStartPrerolled(); }))
            << "the loop's start must still be decoded ahead once the first frame is in";
        EXPECT_EQ(tv::media::MediaDemuxer::processStatistics().filesOpened - before, 2);
        player->setOnFrameRendered({});
    }
}

}  // namespace
