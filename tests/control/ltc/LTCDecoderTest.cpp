// The LTC decoder on signals built from the SMPTE 12M bit layout: every
// rate at 44.1, 48 and 96 kHz, in odd blocks, inverted, noisy, reversed,
// too quiet, out-of-range fields, a rate change and an empty block.

#include "LTCSignal.h"

#include "control/ltc/LTCDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tv::control::test {
namespace {

using model::LTCFrameRate;
using model::SMPTETimecode;

// Each call gets `block` samples, and the last call gets whatever is left. At 48 kHz and 25 fps a
// frame is 1920 samples, which 113 does not divide, so block edges fall at a different point in
// each frame.
std::vector<SMPTETimecode> decode(const std::vector<float>& samples, double sampleRate, LTCFrameRate rate,
                                  std::size_t block = 113)
{
    LTCDecoder decoder(sampleRate, rate);
    std::vector<SMPTETimecode> frames;
    decoder.onFrame = [&frames](const SMPTETimecode& t) { frames.push_back(t); };
    // The min() trims the last block: 1000 samples in blocks of 113 make eight full calls covering
    // 904 samples and a last call of 96.
    for (std::size_t at = 0; at < samples.size(); at += block)
        decoder.processSamples(samples.data() + at, std::min(block, samples.size() - at));
    return frames;
}

// Builds the same sequence that ltcSignal sends with `advance` on, using the same nextLTCFrame
// step. The step after the last push is computed but never used.
std::vector<SMPTETimecode> expectedFrames(SMPTETimecode first, int count)
{
    std::vector<SMPTETimecode> frames;
    for (int i = 0; i < count; ++i, first = nextLTCFrame(first))
        frames.push_back(first);
    return frames;
}

// Every frame after the first, in order; the first may be lost while the
// decoder finds its polarity.
void expectDecodesAll(const std::vector<SMPTETimecode>& decoded, const std::vector<SMPTETimecode>& sent, const char* name)
{
    // For 12 sent frames, either 11 or 12 decoded frames pass; more than were sent also fails.
    ASSERT_GE(decoded.size(), sent.size() - 1) << name;
    ASSERT_LE(decoded.size(), sent.size()) << name;
    // Comparing from the back lines the two runs up at their ends, so a lost first frame shifts
    // nothing. With 11 decoded and 12 sent, decoded[10..0] is compared with sent[11..1].
    EXPECT_TRUE(std::equal(decoded.rbegin(), decoded.rend(), sent.rbegin())) << name;
}

TEST(LTCDecoder, DecodesEveryRateAtEachSampleRate)
{
    const SMPTETimecode start{1, 2, 3, 4, LTCFrameRate::fps25};
    for (LTCFrameRate rate : model::kAllLTCFrameRates) {
        for (double sampleRate : {44100.0, 48000.0, 96000.0}) {
            LTCSignalOptions options;
            options.sampleRate = sampleRate;
            options.rate = rate;
            SMPTETimecode first = start;
            first.frameRate = rate;
            first.frames = 20;  // wraps into the next second at every rate
            // For example, 12 frames from 01:02:03:20 end at 01:02:04:07 at 24 fps, 01:02:04:06 at
            // 25 fps and 01:02:04:01 at 30 fps.
            const auto sent = expectedFrames(first, 12);
            const auto decoded = decode(ltcSignal(first, 12, options), sampleRate, rate);
            const auto name = QStringLiteral("%1 fps at %2 Hz").arg(model::framesPerSecond(rate)).arg(sampleRate);
            expectDecodesAll(decoded, sent, qPrintable(name));
        }
    }
}

TEST(LTCDecoder, SignalVariants)
{
    const SMPTETimecode first{10, 59, 59, 20, LTCFrameRate::fps2997};
    struct Case {
        const char* name;
        LTCSignalOptions options;
        bool reversed;
        std::size_t block;
        bool decodes;
    };
    // Every variant is 29.97 fps at the default 48 kHz; only level, polarity, noise and the flag
    // differ.
    auto options = [](float amplitude, bool inverted, float noise, bool dropFrame) {
        LTCSignalOptions o;
        o.rate = LTCFrameRate::fps2997;
        o.amplitude = amplitude;
        o.inverted = inverted;
        o.noise = noise;
        o.dropFrameFlag = dropFrame;
        return o;
    };
    // 1 << 20 samples is more than the roughly 16000 that 10 frames at 29.97 fps take at 48 kHz,
    // so the plain case is a single call. Between them, the last two quiet cases pin the level
    // cutoff: amplitude 0.03 must decode, 0.02 must give nothing.
    const Case cases[] = {
        {"plain, one block", options(0.5f, false, 0, false), false, 1 << 20, true},
        {"one sample at a time", options(0.5f, false, 0, false), false, 1, true},
        {"inverted", options(0.5f, true, 0, false), false, 1024, true},
        {"noisy", options(0.3f, false, 0.1f, false), false, 1024, true},
        {"quiet but above the threshold", options(0.03f, false, 0, false), false, 1024, true},
        {"drop-frame flag set", options(0.5f, false, 0, true), false, 1024, true},
        {"reversed", options(0.5f, false, 0, false), true, 1024, false},
        {"at the threshold", options(0.02f, false, 0, false), false, 1024, false},
    };
    for (const Case& c : cases) {
        auto samples = ltcSignal(first, 10, c.options);
        // Reversing the samples sends the bits in reverse order, sync word included; no frame is
        // expected from that.
        if (c.reversed)
            std::reverse(samples.begin(), samples.end());
        const auto decoded = decode(samples, 48000.0, LTCFrameRate::fps2997, c.block);
        if (c.decodes)
            expectDecodesAll(decoded, expectedFrames(first, 10), c.name);
        else
            EXPECT_TRUE(decoded.empty()) << c.name;
    }
}

// The frame is sent three times unchanged (`advance` false). Each out-of-range value still fits
// its BCD field, so only the decoder's range check can reject it.
TEST(LTCDecoder, FieldsOutOfRangeAreDropped)
{
    struct Case {
        const char* name;
        SMPTETimecode frame;
        bool accepted;
    };
    // For example, hours 24 is tens 2 in two bits and units 4, and minutes 60 is tens 6 in three
    // bits. Frame 24 is valid at 25 fps but not at 24, and frame 30 is not valid at 29.97 fps,
    // which counts 0 to 29.
    const Case cases[] = {
        {"hours 24", {24, 0, 0, 0, LTCFrameRate::fps25}, false},
        {"minutes 60", {0, 60, 0, 0, LTCFrameRate::fps25}, false},
        {"seconds 60", {0, 0, 60, 0, LTCFrameRate::fps25}, false},
        {"frames 25 at 25", {0, 0, 0, 25, LTCFrameRate::fps25}, false},
        {"frames 24 at 25", {0, 0, 0, 24, LTCFrameRate::fps25}, true},
        {"frames 24 at 24", {0, 0, 0, 24, LTCFrameRate::fps24}, false},
        {"frames 30 at 29.97", {0, 0, 0, 30, LTCFrameRate::fps2997}, false},
        {"frames 29 at 29.97", {0, 0, 0, 29, LTCFrameRate::fps2997}, true},
        {"23:59:59", {23, 59, 59, 0, LTCFrameRate::fps30}, true},
    };
    for (const Case& c : cases) {
        LTCSignalOptions options;
        options.rate = c.frame.frameRate;
        const auto decoded = decode(ltcSignal(c.frame, 3, options, false), 48000.0, c.frame.frameRate);
        if (c.accepted) {
            ASSERT_FALSE(decoded.empty()) << c.name;
            // The last decoded copy must carry the sent fields exactly.
            EXPECT_EQ(decoded.back(), c.frame) << c.name;
        } else {
            EXPECT_TRUE(decoded.empty()) << c.name;
        }
    }
}

TEST(LTCDecoder, ARateChangeClearsThePartFrameAndAnEmptyBlockChangesNothing)
{
    LTCSignalOptions options;
    const auto samples = ltcSignal({0, 0, 1, 0, LTCFrameRate::fps25}, 3, options, false);
    // A cell is 24 samples and a frame 1920; with the closing half cell the signal is 5772
    // samples. frameLength is therefore 1924, and the first call covers 2886 samples: frame one,
    // its closing edge and half of frame two.
    const std::size_t frameLength = samples.size() / 3;
    LTCDecoder decoder(48000.0, LTCFrameRate::fps25);
    int frames = 0;
    decoder.onFrame = [&frames](const SMPTETimecode&) { ++frames; };
    decoder.processSamples(samples.data(), frameLength + frameLength / 2);
    ASSERT_EQ(frames, 1);
    decoder.processSamples(samples.data(), 0);
    // Even setting the same rate is expected to drop the half-read second frame.
    decoder.setFrameRate(LTCFrameRate::fps25);
    decoder.processSamples(samples.data() + frameLength + frameLength / 2, frameLength / 2);
    EXPECT_EQ(frames, 1) << "the frame begun before the change was completed after it";
    decoder.processSamples(samples.data() + 2 * frameLength, samples.size() - 2 * frameLength);
    EXPECT_EQ(frames, 2);
}

TEST(LTCDecoder, AfterSilenceTheFirstEdgeIsALongOne)
{
    LTCSignalOptions options;
    // The zeros after the first sample hold no transition, so the first edge of the signal comes
    // from a known positive level.
    auto samples = std::vector<float>(4800, 0.0f);
    samples.front() = 0.5f;  // a polarity, then a second of silence
    // With `advance` false both frames read 00:00:02:00. A count of 2 means the first frame is not
    // lost after the silence.
    const auto signal = ltcSignal({0, 0, 2, 0, LTCFrameRate::fps25}, 2, options, false);
    samples.insert(samples.end(), signal.begin(), signal.end());
    // The signal starts by flipping to negative: one long edge, a 0 bit,
    // which is frame bit 0 of a frame of 0s: the frame is whole.
    EXPECT_EQ(decode(samples, 48000.0, LTCFrameRate::fps25).size(), 2u);
}

}  // namespace
}  // namespace tv::control::test
