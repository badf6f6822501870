// The process-wide NDI sender slot: what a send reaches while a sender is
// published, and that nothing is sent once it is withdrawn.

#include "platform/NDISharedSender.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace tv::platform;

namespace {

struct Recorder {
    std::vector<int> sampleCounts;

    // Used as the send call: the published sender pointer comes back here as the Recorder, which
    // logs each frame's sampleCount.
    static void send(void* sender, const NDIAudioFrameInterleaved32f* frame)
    {
        static_cast<Recorder*>(sender)->sampleCounts.push_back(frame->sampleCount);
    }
};

NDIAudioFrameInterleaved32f frameOf(std::vector<float>& samples, int channels)
{
    // The third field is frames per channel: 64 samples over two channels give 32, and 8 samples
    // over one channel give 8.
    return {48000, channels, int(samples.size()) / channels, kNDITimecodeSynthesize, samples.data()};
}

}  // namespace

TEST(NDISharedSender, SendsOnlyWhileASenderIsPublished)
{
    Recorder recorder;
    std::vector<float> samples(64);
    // Before anything is published the slot is empty and a send reports false.
    EXPECT_EQ(ndiSharedSender(), nullptr);
    EXPECT_FALSE(sendNDIAudioInterleaved32f(frameOf(samples, 2)));

    publishNDISharedSender(&recorder, &Recorder::send);
    EXPECT_EQ(ndiSharedSender(), &recorder);
    EXPECT_TRUE(sendNDIAudioInterleaved32f(frameOf(samples, 2)));
    // A frame with no samples is refused even while a sender is published, and the recorder never
    // sees it.
    NDIAudioFrameInterleaved32f empty = frameOf(samples, 2);
    empty.sampleCount = 0;
    EXPECT_FALSE(sendNDIAudioInterleaved32f(empty));

    withdrawNDISharedSender();
    EXPECT_EQ(ndiSharedSender(), nullptr);
    EXPECT_FALSE(sendNDIAudioInterleaved32f(frameOf(samples, 2)));
    // Only the one accepted send reached the recorder, carrying 64 / 2 = 32.
    EXPECT_EQ(recorder.sampleCounts, std::vector<int>{32});
}

TEST(NDISharedSender, APublisherHoldingTheLockMayChangeTheSender)
{
    Recorder recorder;
    std::vector<float> samples(8);
    {
        // Publishing, sending and withdrawing all run while this thread already holds
        // ndiSenderLock; the test finishes only if none of them blocks on it.
        const std::lock_guard guard(ndiSenderLock());
        publishNDISharedSender(&recorder, &Recorder::send);
        EXPECT_TRUE(sendNDIAudioInterleaved32f(frameOf(samples, 1)));
        withdrawNDISharedSender();
    }
    EXPECT_EQ(recorder.sampleCounts, std::vector<int>{8});
    // A sender without a send call is not used.
    publishNDISharedSender(&recorder, nullptr);
    EXPECT_FALSE(sendNDIAudioInterleaved32f(frameOf(samples, 1)));
    withdrawNDISharedSender();
}
