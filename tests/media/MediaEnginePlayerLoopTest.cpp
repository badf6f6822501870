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
#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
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
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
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
        const double due = std::ceil(g * kPassFramePeriod / kLoopTickPeriod) * kLoopTickPeriod;
        EXPECT_NEAR(frames[i].host - kLoopHostStart, due, 1e-6)
            << "frame " << g << " (pass " << g / kPassFrames << ") not shown at the first tick of its time";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, MediaEnginePlayerLoop,
                         testing::Values(LoopCase{"count25_h264.mp4"}, LoopCase{"count25_hapq.mov"}));

}  // namespace
