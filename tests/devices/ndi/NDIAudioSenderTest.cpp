/*
 * Checks that NDIAudioSender interleaves planar mixer-tap blocks, cuts them into parts of at most
 * kBlockFrames, and sends them through the current NDISender into the scripted runtime of an
 * NDITestRig, whose record is read under its mutex. On every send it also swaps the audio host
 * time for the last video time through the Options callbacks and turns the difference into a
 * millisecond gap. It asks for a publish only when that gap changes, and warns through the error
 * manager at most once every ten seconds. The fixture enables the NDISender before it builds the
 * audio sender, and shuts the sender down in TearDown.
 */
#include "NDITestRig.h"
#include "devices/ndi/NDIAudioSender.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

namespace tv::devices {
namespace {

class NDIAudioSend : public ::testing::Test {
protected:
    // The NDISender must be enabled and own a runtime sender before any block goes out, because
    // every sent block records that sender. The clocks read fixture fields, so each test can set
    // the host and video times before it sends.
    void SetUp() override
    {
        sender.setEnabled(true);
        ASSERT_NE(sender.currentSender(), nullptr);
        NDIAudioSender::Options options;
        options.hostClock = [this] { return hostTime; };
        // Records the audio time handed over and returns whatever video time the test set; an
        // empty optional stands for no video frame yet.
        options.exchangeClocks = [this](double audioTime) {
            lastAudioTime = audioTime;
            return videoTime;
        };
        options.requestPublish = [this] { ++publishRequests; };
        options.errors = &rig.errors.manager();
        audio = std::make_unique<NDIAudioSender>(std::move(options));
        audio->setEnabled(true);
    }
    void TearDown() override { sender.shutdown(); }

    // Sends one block of `channels` planes, each sample = channel × 100 + frame.
    void sendBlock(int channels, int frames = 4)
    {
        // planes and pointers are fixture members, so the pointers held by the block stay valid
        // for the whole sendAudio call. With three channels, for example, plane 2 holds 200, 201,
        // 202 and so on.
        planes.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
        pointers.clear();
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < frames; ++i)
                planes[c][i] = static_cast<float>(c * 100 + i);
            pointers.push_back(planes[c].data());
        }
        audio::MixerTapBlock block;
        block.channels = pointers;
        block.frameCount = frames;
        block.sampleRate = 48000.0;
        audio->sendAudio(block, audio::MixerTapTime{0, 48000.0});
    }
    std::vector<test::FakeNDISentAudio> sentAudio()
    {
        // The runtime writes its record under this mutex, so the copy is taken under the same
        // lock.
        const std::lock_guard guard(rig.fake.state().mutex);
        return rig.fake.state().audioSent;
    }
    QStringList warnings()
    {
        // Pending events are processed first, so warnings posted during sendAudio are already in
        // the history when it is read.
        test::pumpEvents();
        QStringList list;
        for (const auto& entry : rig.errors.history())
            list.prepend(entry.message);  // oldest first
        return list;
    }

    test::NDITestRig rig;
    NDISender sender{rig.senderOptions()};
    std::unique_ptr<NDIAudioSender> audio;
    double hostTime = 1000.0;
    std::optional<double> videoTime;
    double lastAudioTime = 0.0;
    int publishRequests = 0;
    std::vector<std::vector<float>> planes;
    std::vector<const float*> pointers;
};

// Planes {1,2} and {3,4} interleave frame by frame into 1,3,2,4. The rate 44100.9 arrives as
// 44100, and the timecode is left for the runtime to synthesize.
TEST_F(NDIAudioSend, StereoPlanesAreInterleavedLeftRight)
{
    planes = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    pointers = {planes[0].data(), planes[1].data()};
    audio::MixerTapBlock block;
    block.channels = pointers;
    block.frameCount = 2;
    block.sampleRate = 44100.9;  // truncated
    audio->sendAudio(block, {});
    const auto sent = sentAudio();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples, (std::vector<float>{1.0f, 3.0f, 2.0f, 4.0f}));
    EXPECT_EQ(sent[0].sampleRate, 44100);
    EXPECT_EQ(sent[0].channelCount, 2);
    EXPECT_EQ(sent[0].sampleCount, 2);
    EXPECT_EQ(sent[0].timecode, kNDITimecodeSynthesize);
    EXPECT_EQ(sent[0].sender, sender.currentSender());
}

// The record is reset for each channel count, so each round sees exactly one send. With three
// channels, frame i of channel c sits at index i × 3 + c and holds c × 100 + i; index 7 (frame 2,
// channel 1), for example, holds 102.
TEST_F(NDIAudioSend, ManyChannelsAndOneChannelKeepEverySampleInPlace)
{
    for (int channels : {1, 3, 16}) {
        rig.fake.state().reset();
        sendBlock(channels, 5);
        const auto sent = sentAudio();
        ASSERT_EQ(sent.size(), 1u) << channels;
        ASSERT_EQ(sent[0].samples.size(), static_cast<std::size_t>(channels * 5)) << channels;
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(sent[0].samples[i * channels + c], static_cast<float>(c * 100 + i)) << channels;
    }
}

TEST_F(NDIAudioSend, BlockLongerThanTheBufferGoesOutInParts)
{
    // 2 × kBlockFrames + 10 frames go out as two full parts and a third of 10 frames. The third
    // part's first sample is channel 0 at frame 2 × kBlockFrames, so its value equals that frame
    // index.
    sendBlock(2, 2 * NDIAudioSender::kBlockFrames + 10);
    const auto sent = sentAudio();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].sampleCount, 10);
    EXPECT_EQ(sent[2].samples[0], static_cast<float>(2 * NDIAudioSender::kBlockFrames));
}

// Each case moves host time on by one second and places the last video frame the given seconds
// before the audio. A 120 ms gap is published and warned about; the same gap again is only
// published; 300 ms is past the 250 ms limit, so 0 is published; audio 150 ms ahead publishes -150
// with no warning. The final block, 10 s later with video 200 ms ahead, warns again, and the
// warning states the size of the gap.
TEST_F(NDIAudioSend, GapToTheLastVideoFrameIsMeasuredAndWarnedAboutAtMostEveryTenSeconds)
{
    struct Case {
        std::optional<double> videoBeforeAudio;  // seconds
        double published;                        // ms
        bool warns;
    };
    const Case cases[] = {
        {std::nullopt, 0.0, false},  // before any video frame
        {0.120, 120.0, true},
        {0.120, 120.0, false},       // within 10 s of the last warning
        {0.300, 0.0, false},         // beyond 250 ms: not a measurement
        {-0.150, -150.0, false},     // audio ahead, still within 10 s
    };
    int expectedWarnings = 0;
    for (const Case& c : cases) {
        hostTime += 1.0;
        videoTime = c.videoBeforeAudio ? std::optional<double>(hostTime - *c.videoBeforeAudio) : std::nullopt;
        sendBlock(2);
        EXPECT_NEAR(audio->takeMeasuredGap(), c.published, 1e-6);
        // Every block hands over the current host time, whether or not there has been a video
        // frame.
        EXPECT_EQ(lastAudioTime, hostTime);
        expectedWarnings += c.warns ? 1 : 0;
        EXPECT_EQ(warnings().size(), expectedWarnings);
    }
    hostTime += 10.0;  // more than 10 s after the warning
    videoTime = hostTime + 0.200;
    sendBlock(2);
    EXPECT_NEAR(audio->takeMeasuredGap(), -200.0, 1e-6);
    const QStringList all = warnings();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], QStringLiteral("NDI A/V sync drift is 120ms. Audio/video timing out of alignment."));
    EXPECT_EQ(all[1], QStringLiteral("NDI A/V sync drift is 200ms. Audio/video timing out of alignment."));
    EXPECT_EQ(rig.errors.history().back().category, diagnostics::KnownErrorCategory::general);
    // Six sends: one per case plus the final block.
    EXPECT_EQ(sentAudio().size(), 6u);  // measured or not, every block is sent
}

// A 10 ms gap makes one request, and sending the same gap again asks nothing. After 5 ms more, the
// gap is 15 ms and takeMeasuredGap returns it, but no request goes out while the first is still
// pending. Once the gap has been taken, the change to 20 ms asks a second time.
TEST_F(NDIAudioSend, OnlyAChangedGapAsksTheMainThreadAndOneRequestAtATime)
{
    videoTime = hostTime - 0.010;
    sendBlock(2);
    sendBlock(2);  // same value
    EXPECT_EQ(publishRequests, 1);
    hostTime += 0.005;
    sendBlock(2);  // changed, but a request is pending
    EXPECT_EQ(publishRequests, 1);
    EXPECT_NEAR(audio->takeMeasuredGap(), 15.0, 1e-6);
    hostTime += 0.005;
    sendBlock(2);
    EXPECT_EQ(publishRequests, 2);
}

TEST_F(NDIAudioSend, WhileOffNothingIsSentOrMeasured)
{
    // Disabled, the sender neither sends nor calls exchangeClocks, so lastAudioTime keeps its
    // starting value of 0.
    audio->setEnabled(false);
    videoTime = hostTime - 0.120;
    sendBlock(2);
    EXPECT_TRUE(sentAudio().empty());
    EXPECT_EQ(lastAudioTime, 0.0);
    EXPECT_EQ(publishRequests, 0);
}

// The tap thread could still call into a destroyed renderer at exit.
TEST_F(NDIAudioSend, AfterStopNoBlockReachesTheCallbacksEvenWhenSwitchedOnAgain)
{
    // stop() holds even after setEnabled(true): nothing is sent and no clock exchange takes place.
    audio->stop();
    audio->setEnabled(true);
    sendBlock(2);
    EXPECT_TRUE(sentAudio().empty());
    EXPECT_EQ(lastAudioTime, 0.0);
}

TEST_F(NDIAudioSend, WithoutSenderNothingIsSentButTheGapIsStillMeasured)
{
    // Disabling the NDISender removes the runtime sender, but the clock exchange still runs, so
    // lastAudioTime equals hostTime.
    sender.setEnabled(false);
    sendBlock(2);
    EXPECT_TRUE(sentAudio().empty());
    EXPECT_EQ(lastAudioTime, hostTime);
}

TEST_F(NDIAudioSend, RuntimeWithoutAudioSendSendsNoAudio)
{
    // The fixture's sender is shut down, so the only live sender belongs to the requiredOnly rig,
    // a runtime variant without audio sending; its record must stay empty.
    sender.shutdown();
    test::NDITestRig bare(test::FakeNDIVariant::requiredOnly);
    NDISender other(bare.senderOptions());
    other.setEnabled(true);
    ASSERT_NE(other.currentSender(), nullptr);
    sendBlock(2);
    EXPECT_TRUE(bare.fake.state().audioSent.empty());
    other.shutdown();
}

TEST_F(NDIAudioSend, UnusableSampleRatesAreIgnored)
{
    // NaN and plus or minus 1e12 Hz are all rejected before any send. The record is reset on each
    // round, and the streamed rate names the rate that failed.
    for (double rate : {std::nan(""), 1e12, -1e12}) {
        planes.assign(2, std::vector<float>(4));
        pointers = {planes[0].data(), planes[1].data()};
        audio::MixerTapBlock block;
        block.channels = pointers;
        block.frameCount = 4;
        block.sampleRate = rate;
        rig.fake.state().reset();
        audio->sendAudio(block, {});
        EXPECT_TRUE(sentAudio().empty()) << rate;
    }
}

}  // namespace
}  // namespace tv::devices
