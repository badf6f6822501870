// The master audio engine on real JACK: the server that scripts/test-env.sh
// runs (dummy driver, 48 kHz), and a stand-in server that refuses us.

#include "audio/MasterAudioEngine.h"

#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "platform/RtAudioBackend.h"
#include "platform/UserDefaults.h"

#include "support/IsolatedErrorManager.h"
#include "support/RefusingJackServer.h"
#include "support/TestSupport.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

using namespace tv::audio;
using namespace std::chrono_literals;
using tv::diagnostics::ErrorManager;
using tv::platform::RtAudioBackend;

namespace {

// Runs the master audio engine against a real JACK server. One test plays a one-second 1 kHz tone
// through a player node and reads it back through a tap receiver, checking its rate, peak level,
// frequency, and that every gap was counted by the engine as dropped. The other test points the
// backend at a server that refuses the client and checks that the start failure is reported with
// the server's name and reason. TapListener rebuilds the left channel on the tap's sample
// timeline, and the first test reads it while the engine runs.
constexpr double kToneHz = 1000.0;
constexpr float kToneAmplitude = 0.5F;


// Keeps the left channel of every tapped block at its place on the tap's
// sample timeline. A block the tap had to drop (its thread starved on a
// loaded machine: the real-time side never waits for it) leaves a hole of
// NaN, and the engine counts it.
class TapListener final : public MixerTapReceiver {
public:
    void sendAudio(const MixerTapBlock& block, const MixerTapTime& time) override
    {
        // sendAudio runs on the tap's thread while the test thread reads through the getters, so
        // every member is touched only under mutex_.
        const std::lock_guard lock(mutex_);
        // The first block fixes the timeline's origin. After that, any jump of sampleTime past the
        // expected next time counts as missing blocks: a 2048-frame jump with 1024-frame blocks
        // counts two.
        if (blocks_ == 0)
            firstTime_ = time.sampleTime;
        else if (time.sampleTime != nextTime_)
            missingBlocks_ += (time.sampleTime - nextTime_) / block.frameCount;
        ++blocks_;
        nextTime_ = time.sampleTime + block.frameCount;
        rate_ = block.sampleRate;
        // Padding with NaN up to the block's offset keeps each sample at its timeline index, so
        // holes stay distinct from silence.
        const auto at = size_t(time.sampleTime - firstTime_);
        left_.resize(at, std::numeric_limits<float>::quiet_NaN());
        left_.insert(left_.end(), block.channels[0], block.channels[0] + block.frameCount);
    }
    [[nodiscard]] size_t blocks() const
    {
        const std::lock_guard lock(mutex_);
        return blocks_;
    }
    [[nodiscard]] std::vector<float> left() const
    {
        const std::lock_guard lock(mutex_);
        return left_;
    }
    [[nodiscard]] std::int64_t missingBlocks() const
    {
        const std::lock_guard lock(mutex_);
        return missingBlocks_;
    }
    [[nodiscard]] double rate() const
    {
        const std::lock_guard lock(mutex_);
        return rate_;
    }

private:
    mutable std::mutex mutex_;
    size_t blocks_ = 0;
    std::int64_t firstTime_ = 0;
    std::int64_t nextTime_ = 0;
    std::int64_t missingBlocks_ = 0;
    std::vector<float> left_;
    double rate_ = 0.0;
};

}  // namespace

TEST(MasterAudioEngineJack, PlaysANodeThroughJackAndTheTapCarriesIt)
{
    auto backend = RtAudioBackend::create(RtAudioBackend::Api::jack);
    ASSERT_TRUE(backend) << backend.error().toStdString();
    auto devices = (*backend)->outputDevices();
    ASSERT_TRUE(devices) << devices.error().toStdString();
    // An empty device list skips the test, unless the test services say a JACK server should be
    // running, in which case it fails.
    if (devices->empty()) {
        if (tv::test::jackServerExpected())
            FAIL() << "The test services' JACK server lists no device.";
        GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
    }

    tv::test::TempFolder folder;
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("CrashReports")));
    // The error manager collects everything the engine reports, and its history is checked after
    // the engine is gone.
    ErrorManager errors(ErrorManager::Options{std::nullopt, 10s, 10s, defaults.get(), &sink});
    std::atomic<int> played{0};
    {
        MasterAudioEngine::Options options;
        options.errorManager = &errors;
        options.deviceListPollInterval = 0ms;
        options.clientName = QStringLiteral("tv-master-audio");
        // The engine lives in this block, so it is destroyed before the error history is read
        // below.
        MasterAudioEngine engine(**backend, options);
        ASSERT_TRUE(engine.isRunning());
        ASSERT_GE(engine.outputChannelCount(), 2);
        auto listener = std::make_shared<TapListener>();
        engine.setNdiManager(listener);

        auto [id, node] = engine.makePlayerNode();
        const double rate = node->outputFormat().sampleRate;
        EXPECT_EQ(rate, 48000.0);
        // Four buffers of a quarter second each, 12000 frames at 48 kHz, make one second of tone.
        const auto quarter = qint64(rate / 4);
        for (int b = 0; b < 4; ++b) {
            tv::model::PlanarAudioBuffer buffer;
            buffer.format = node->outputFormat();
            buffer.frameLength = quarter;
            buffer.channels.assign(2, std::vector<float>(size_t(quarter)));
            for (qint64 i = 0; i < quarter; ++i) {
                // Time runs on across buffers as b * quarter + i, so the four buffers join into
                // one unbroken sine.
                const double t = double(b * quarter + i) / rate;
                const auto value = float(kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * t));
                buffer.channels[0][size_t(i)] = value;
                buffer.channels[1][size_t(i)] = value;
            }
            // Only buffers that played out are counted, so waiting for four below means the whole
            // second was rendered.
            ASSERT_TRUE(node->scheduleBuffer(std::move(buffer), [&](AudioPlayerNode::BufferOutcome outcome) {
                if (outcome == AudioPlayerNode::BufferOutcome::playedOut)
                    ++played;
            }));
        }
        node->play();
        EXPECT_TRUE(tv::test::waitUntil([&] { return played.load() == 4; }, 5s));
        EXPECT_TRUE(node->lastRenderTime());
        // The tap's thread hands blocks over behind the render.
        const auto heardFrom = [](const std::vector<float>& samples) {
            return size_t(std::find_if(samples.begin(), samples.end(),
                                       [](float v) { return v != 0.0F && !std::isnan(v); })
                          - samples.begin());
        };
        EXPECT_TRUE(tv::test::waitUntil(
            [&] {
                const std::vector<float> samples = listener->left();
                // Waits until a full second of samples, holes included, has arrived after the
                // tone's start.
                return samples.size() >= heardFrom(samples) + size_t(rate);
            },
            5s));

        const std::vector<float> left = listener->left();
        EXPECT_EQ(listener->rate(), rate);
        // Nothing dropped goes unnoticed: every hole is a block the engine
        // counted as dropped.
        EXPECT_GE(engine.statistics().render.droppedTapBlocks, listener->missingBlocks());
        const size_t from = heardFrom(left);
        ASSERT_LT(from, left.size()) << "the tap heard nothing in " << listener->blocks() << " blocks";
        ASSERT_GE(left.size(), from + size_t(rate)) << "the tap stopped before the second of audio ended";
        float peak = 0.0F;
        int rising = 0;
        int heardPairs = 0;
        // Walks the second after the tone starts, skipping pairs that touch a hole, and tracks the
        // peak and the negative-to-nonnegative crossings; a fully heard 1 kHz second has about
        // 1000 crossings.
        for (size_t i = from + 1; i < from + size_t(rate) - 1; ++i) {
            if (std::isnan(left[i - 1]) || std::isnan(left[i]))
                continue;
            ++heardPairs;
            peak = std::max(peak, std::abs(left[i]));
            if (left[i - 1] < 0.0F && left[i] >= 0.0F)
                ++rising;
        }
        // This is the fraction of the rate - 2 visited pairs that had no hole; with heard = 0.8,
        // about 800 rising crossings are expected.
        const double heard = double(heardPairs) / (rate - 2.0);
        ASSERT_GE(heard, 0.5) << "the tap carried only " << heard * 100.0 << "% of the second of audio";
        EXPECT_NEAR(peak, kToneAmplitude, 0.01F);
        // Each hole can cut one period at either edge.
        EXPECT_NEAR(rising, kToneHz * heard, 2.0 + 2.0 * double(listener->missingBlocks()));
        engine.removePlayerNode(id);
    }
    // Lets queued reports from the engine's shutdown reach the error manager before its history is
    // read; any entry at all fails the test.
    tv::test::pumpEvents(20ms);
    for (const auto& entry : errors.errorHistory())
        ADD_FAILURE() << entry.title.toStdString() << ": " << entry.message.toStdString();
}

// Regression: a server that refused the engine's client read as "no
// device", and the engine said nothing of why it stayed silent.
TEST(MasterAudioEngineJack, AServerThatRefusesUsIsReportedWithItsReason)
{
    // The backend is created for the refusing server's own name, so the engine connects to it and
    // not to a default server.
    tv::test::RefusingJackServer refusing;
    ASSERT_TRUE(refusing.listening());
    const auto backend = RtAudioBackend::createJack(refusing.name());
    tv::test::IsolatedErrorManager errors;
    MasterAudioEngine::Options options;
    options.errorManager = &errors.manager();
    options.deviceListPollInterval = 0ms;
    MasterAudioEngine engine(*backend, options);
    // The engine is constructed but not running, and the report arrives asynchronously, hence the
    // wait below.
    EXPECT_FALSE(engine.isRunning());
    const auto reported = [&] {
        return std::any_of(errors.history().begin(), errors.history().end(), [&](const auto& entry) {
            // The report must name the server and carry the refusal reason, not merely state that
            // no device exists.
            return entry.title == MasterAudioEngine::kStartFailedTitle &&
                   entry.message.contains(refusing.name()) &&
                   entry.message.contains(QStringLiteral("communication with the server failed"));
        });
    };
    EXPECT_TRUE(tv::test::waitUntil(reported));
}
