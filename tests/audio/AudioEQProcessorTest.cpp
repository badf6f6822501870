// The equaliser, routing and limiter processor driven synchronously with
// generated signals (sines, impulses, ramps) in the buffer layouts a player
// hands over: mono, interleaved, de-interleaved.

#include "audio/AudioEQProcessor.h"
#include "audio/BiquadCoefficients.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using tv::audio::AudioBufferListView;
using tv::audio::AudioBufferRef;
using tv::audio::AudioEQProcessor;
using tv::audio::BiquadCoefficients;
using tv::audio::MasterAudioLimiter;
using tv::model::AudioChannelMatrix;
using tv::model::ParametricEQBand;

namespace {

using Planes = std::vector<std::vector<float>>;

// A limiter switched off; the threshold is ignored while it is disabled.
constexpr MasterAudioLimiter kLimiterOff{false, -0.3F};

// Sample n is amplitude × sin(2π·f·n/rate), starting at phase zero.
std::vector<float> sine(double frequency, double rate, qint64 frames, float amplitude = 0.1F)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qint64 n = 0; n < frames; ++n)
        out[static_cast<size_t>(n)] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * n / rate));
    return out;
}

// A deterministic pseudo-random signal in -amplitude...amplitude.
std::vector<float> noise(qint64 frames, unsigned seed, float amplitude = 0.5F)
{
    std::vector<float> out(static_cast<size_t>(frames));
    // Mixing the seed spreads nearby seeds apart before the first step.
    unsigned state = seed * 2654435761U + 1U;
    for (auto& value : out) {
        state = state * 1664525U + 1013904223U;
        // A linear congruential step. The top 24 of the state's 32 bits divided by 2^24 give a
        // value in [0, 1), which is mapped to [-1, 1) and then scaled by the amplitude.
        value = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1U << 24) * 2.0F - 1.0F);
    }
    return out;
}

// Processes planes as one de-interleaved list (a single plane is mono), in
// blocks of `block` frames.
void processPlanar(AudioEQProcessor& processor, Planes& planes, double rate, qint64 block = 1024)
{
    const auto frames = static_cast<qint64>(planes.at(0).size());
    for (qint64 start = 0; start < frames; start += block) {
        // The last block may be shorter; for example, 3000 frames in blocks of 777 are processed
        // as 777, 777, 777 and 669.
        const qint64 n = std::min(block, frames - start);
        std::vector<AudioBufferRef> refs;
        for (auto& plane : planes)
            refs.push_back({plane.data() + start, 1, n});
        processor.process(AudioBufferListView{refs, rate});
    }
}

// Processes one interleaved buffer of `channels` channels in blocks.
void processInterleaved(AudioEQProcessor& processor, std::vector<float>& samples, qint64 channels, double rate,
                        qint64 blockFrames = 1024)
{
    const auto frames = static_cast<qint64>(samples.size()) / channels;
    for (qint64 start = 0; start < frames; start += blockFrames) {
        const qint64 n = std::min(blockFrames, frames - start);
        // Both the offset and the size count samples, not frames: start × channels and n ×
        // channels.
        AudioBufferRef ref{samples.data() + start * channels, channels, n * channels};
        processor.process(AudioBufferListView{std::span(&ref, 1), rate});
    }
}

// Frame-major order: sample n of every plane, then n + 1. Every plane is assumed to be as long as
// the first.
std::vector<float> interleave(const Planes& planes)
{
    std::vector<float> out;
    for (size_t n = 0; n < planes[0].size(); ++n)
        for (const auto& plane : planes)
            out.push_back(plane[n]);
    return out;
}

// Amplitude of the `frequency` component over the last whole periods of the
// second half of `signal` (projection on sine and cosine).
double amplitudeAt(const std::vector<float>& signal, double frequency, double rate)
{
    const auto total = static_cast<qint64>(signal.size());
    const double period = rate / frequency;
    // Counts whole periods that fit in half the signal and takes them from the end, so the
    // filter's start-up transient is skipped. At 1000 Hz and 48 kHz over one second, a period is
    // 48 samples and 500 periods give a window of 24000 samples.
    const auto periods = static_cast<qint64>(std::floor((total / 2) / period));
    const auto length = static_cast<qint64>(std::llround(periods * period));
    const qint64 start = total - length;
    double s = 0.0;
    double c = 0.0;
    for (qint64 n = start; n < total; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * n / rate;
        s += signal[static_cast<size_t>(n)] * std::sin(phase);
        c += signal[static_cast<size_t>(n)] * std::cos(phase);
    }
    // For a window of whole periods, 2/N × |(s, c)| is the sine's peak amplitude.
    return 2.0 * std::hypot(s, c) / static_cast<double>(length);
}

// |H| in dB of a section at `frequency`, evaluated in double precision.
double responseDB(const BiquadCoefficients& k, double frequency, double rate)
{
    // Evaluates H at z⁻¹ = e^(−jω), with a0 already normalised to 1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    const auto numerator = double(k.b0) + double(k.b1) * z1 + double(k.b2) * z2;
    const auto denominator = 1.0 + double(k.a1) * z1 + double(k.a2) * z2;
    return 20.0 * std::log10(std::abs(numerator / denominator));
}

// Turns the limiter off so that only the equaliser or the routing changes the samples, and returns
// the processor so calls can be chained.
AudioEQProcessor& quiet(AudioEQProcessor& processor)
{
    processor.setLimiter(kLimiterOff);
    return processor;
}

bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    // memcmp tells −0.0 from 0.0 and compares NaN payloads, which == cannot do.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---- coefficient design ----

TEST(BiquadCoefficients, ZeroGainOrDisabledBandIsIdentity)
{
    // The band fields are frequency, gain in dB, Q and enabled. A gain of zero and a disabled band
    // both reduce to the identity.
    EXPECT_TRUE(BiquadCoefficients::peaking({1000.0F, 0.0F, 1.0F, true}, 48000.0).isIdentity());
    EXPECT_TRUE(BiquadCoefficients::peaking({1000.0F, 12.0F, 1.0F, false}, 48000.0).isIdentity());
    EXPECT_FALSE(BiquadCoefficients::peaking({1000.0F, 12.0F, 1.0F, true}, 48000.0).isIdentity());
}

TEST(BiquadCoefficients, MatchesCookbookPeakingDesign)
{
    const auto k = BiquadCoefficients::peaking({1000.0F, 6.0F, 2.0F, true}, 48000.0);
    // A = 10^(gain/40) and alpha = sin(w0)/(2Q); with Q = 2 this is sin(w0)/4. Every coefficient
    // is divided by a0.
    const double a = std::pow(10.0, 6.0 / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
    const double alpha = std::sin(w0) / 4.0;
    const double a0 = 1.0 + alpha / a;
    EXPECT_NEAR(k.b0, (1.0 + alpha * a) / a0, 1e-6);
    EXPECT_NEAR(k.b1, -2.0 * std::cos(w0) / a0, 1e-6);
    EXPECT_NEAR(k.b2, (1.0 - alpha * a) / a0, 1e-6);
    EXPECT_NEAR(k.a1, -2.0 * std::cos(w0) / a0, 1e-6);
    EXPECT_NEAR(k.a2, (1.0 - alpha / a) / a0, 1e-6);
}

// Regression: these bands gave NaN or unstable coefficients whose NaN then
// stayed in the filter state for good.
TEST(BiquadCoefficients, UnrealisableBandIsIdentity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        ParametricEQBand band;
        double rate;
    } cases[] = {
        {"Q zero", {1000.0F, 6.0F, 0.0F, true}, 48000.0},
        {"Q negative", {1000.0F, 6.0F, -1.0F, true}, 48000.0},
        {"Q NaN", {1000.0F, 6.0F, nan, true}, 48000.0},
        {"frequency at Nyquist", {24000.0F, 6.0F, 1.0F, true}, 48000.0},
        {"frequency above Nyquist", {30000.0F, 6.0F, 1.0F, true}, 48000.0},
        {"frequency zero", {0.0F, 6.0F, 1.0F, true}, 48000.0},
        {"frequency negative", {-100.0F, 6.0F, 1.0F, true}, 48000.0},
        {"frequency infinite", {inf, 6.0F, 1.0F, true}, 48000.0},
        {"gain NaN", {1000.0F, nan, 1.0F, true}, 48000.0},
        {"gain infinite", {1000.0F, inf, 1.0F, true}, 48000.0},
        {"gain overflowing", {1000.0F, 2000.0F, 1.0F, true}, 48000.0},
        {"rate zero", {1000.0F, 6.0F, 1.0F, true}, 0.0},
        {"rate NaN", {1000.0F, 6.0F, 1.0F, true}, std::nan("")},
    };
    // Each unrealisable band must fall back to the identity instead of producing NaN or unstable
    // coefficients.
    for (const auto& c : cases)
        EXPECT_TRUE(BiquadCoefficients::peaking(c.band, c.rate).isIdentity()) << c.what;
}

TEST(BiquadCoefficients, CentreJustBelowNyquistIsDesignedAt49Percent)
{
    // 0.49 × 44100 is 21609 Hz. A band at 21900 Hz, still below the 22050 Hz Nyquist frequency,
    // gets exactly the same coefficients, so such a centre is clamped to 49% of the rate rather
    // than rejected.
    const auto atLimit = BiquadCoefficients::peaking({0.49F * 44100.0F, 6.0F, 1.0F, true}, 44100.0);
    const auto above = BiquadCoefficients::peaking({21900.0F, 6.0F, 1.0F, true}, 44100.0);
    EXPECT_EQ(above, atLimit);
    EXPECT_FALSE(above.isIdentity());
}

// ---- equaliser ----

struct CentreCase {
    double rate;
    float frequency;
    float gain;
    float q;
};

class EQCentreGain : public ::testing::TestWithParam<CentreCase> {};

// The measured gain of a sine at the band's centre matches the design (and
// the band's nominal gain) at the rate the audio arrives at.
TEST_P(EQCentreGain, MatchesDesignAtCentre)
{
    const CentreCase c = GetParam();
    AudioEQProcessor processor;
    quiet(processor).updateBands({{c.frequency, c.gain, c.q, true}});
    // One second of input at the case's rate, so the measured window is the settled last half
    // second.
    const auto input = sine(c.frequency, c.rate, static_cast<qint64>(c.rate));
    Planes planes{input};
    processPlanar(processor, planes, c.rate);

    const double measured = 20.0 * std::log10(amplitudeAt(planes[0], c.frequency, c.rate) / amplitudeAt(input, c.frequency, c.rate));
    const auto designed = BiquadCoefficients::peaking({c.frequency, c.gain, c.q, true}, c.rate);
    // The measured gain must lie within 0.01 dB of the design's response and within 0.02 dB of the
    // band's nominal gain.
    EXPECT_NEAR(measured, responseDB(designed, c.frequency, c.rate), 0.01);
    EXPECT_NEAR(measured, c.gain, 0.02);
    // sampleRate() reports the rate of the last audio processed.
    EXPECT_EQ(processor.sampleRate(), c.rate);
}

// Four bands at each of three rates make twelve cases.
std::vector<CentreCase> centreCases()
{
    std::vector<CentreCase> cases;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        cases.push_back({rate, 64.0F, 6.0F, 1.0F});
        cases.push_back({rate, 1000.0F, 12.0F, 4.0F});
        cases.push_back({rate, 3150.0F, -9.0F, 2.0F});
        cases.push_back({rate, 16000.0F, 6.0F, 0.7F});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, EQCentreGain, ::testing::ValuesIn(centreCases()), [](const auto& info) {
    // Builds names such as r44100_f64 so that each instance has a distinct, valid test name.
    return "r" + std::to_string(static_cast<int>(info.param.rate)) + "_f" + std::to_string(static_cast<int>(info.param.frequency));
});

// Regression: coefficients were always designed for 48 kHz, so a change of
// rate moved every band. The same processor follows the audio's rate.
TEST(AudioEQProcessor, RedesignsWhenTheRateChanges)
{
    AudioEQProcessor processor;
    quiet(processor).updateBands({{1000.0F, 12.0F, 8.0F, true}});
    // One processor is fed 48 kHz, then 44.1 kHz, then 96 kHz audio, and the 12 dB peak must hold
    // at each rate.
    for (const double rate : {48000.0, 44100.0, 96000.0}) {
        const auto input = sine(1000.0, rate, static_cast<qint64>(rate));
        Planes planes{input};
        processPlanar(processor, planes, rate);
        EXPECT_NEAR(20.0 * std::log10(amplitudeAt(planes[0], 1000.0, rate) / amplitudeAt(input, 1000.0, rate)), 12.0, 0.05)
            << rate;
        EXPECT_EQ(processor.sampleRate(), rate);
    }
}

TEST(AudioEQProcessor, NewProcessorDesignsFor48kUntilAudioArrives)
{
    AudioEQProcessor processor;
    EXPECT_EQ(processor.sampleRate(), 48000.0);
    // The defaults are eight flat bands from 64 Hz to 8 kHz at Q 1, the limiter on at −0.3 dB, and
    // neither a routing list nor a channel matrix.
    EXPECT_EQ(processor.eqBands(), AudioEQProcessor::defaultBands());
    ASSERT_EQ(processor.eqBands().size(), 8U);
    EXPECT_EQ(processor.eqBands()[0], (ParametricEQBand{64.0F, 0.0F, 1.0F, true}));
    EXPECT_EQ(processor.eqBands()[7], (ParametricEQBand{8000.0F, 0.0F, 1.0F, true}));
    EXPECT_EQ(processor.limiter(), (MasterAudioLimiter{true, -0.3F}));
    EXPECT_FALSE(processor.audioRoutingMatrix());
    EXPECT_FALSE(processor.audioChannelMatrix());
}

TEST(AudioEQProcessor, FlatOrDisabledBandsLeaveSamplesBitIdentical)
{
    // Three sets: the default flat bands, non-flat bands that are disabled, and no bands at all.
    const std::vector<std::vector<ParametricEQBand>> bandSets{
        AudioEQProcessor::defaultBands(),
        {{100.0F, 12.0F, 1.0F, false}, {5000.0F, -12.0F, 3.0F, false}},
        {},
    };
    for (const auto& bands : bandSets) {
        AudioEQProcessor processor;
        quiet(processor).updateBands(bands);
        // An amplitude of 2.0 exceeds full scale; the limiter is off, so the samples must pass
        // through unchanged.
        auto input = noise(3000, 7, 2.0F);
        // A negative zero checks that the pass-through keeps the sign bit.
        input[5] = -0.0F;
        Planes planes{input, noise(3000, 8, 2.0F)};
        const Planes before = planes;
        // An odd block size of 777 frames at 44.1 kHz.
        processPlanar(processor, planes, 44100.0, 777);
        EXPECT_TRUE(bitIdentical(planes[0], before[0]));
        EXPECT_TRUE(bitIdentical(planes[1], before[1]));
    }
}

// Regression: filters were never removed, so a deleted band kept filtering.
TEST(AudioEQProcessor, RemovedBandStopsFiltering)
{
    const ParametricEQBand first{500.0F, 9.0F, 2.0F, true};
    const ParametricEQBand second{3000.0F, -12.0F, 4.0F, true};
    const auto x = noise(2048, 1);
    const auto y = noise(2048, 2);

    AudioEQProcessor shrunk;
    // The second band is dropped after the first block. The output of the next block must match,
    // bit for bit, a processor that only ever had the first band, so nothing of the removed
    // section remains.
    quiet(shrunk).updateBands({first, second});
    Planes a{x};
    processPlanar(shrunk, a, 48000.0);
    shrunk.updateBands({first});
    Planes b{y};
    processPlanar(shrunk, b, 48000.0);

    AudioEQProcessor reference;
    quiet(reference).updateBands({first});
    Planes ra{x};
    processPlanar(reference, ra, 48000.0);
    Planes rb{y};
    processPlanar(reference, rb, 48000.0);

    EXPECT_TRUE(bitIdentical(b[0], rb[0]));
}

// A band that is removed and added again starts from rest, while the
// sections that stayed keep their running state.
TEST(AudioEQProcessor, ReaddedBandStartsFromRest)
{
    const ParametricEQBand first{500.0F, 9.0F, 2.0F, true};
    const ParametricEQBand second{3000.0F, -12.0F, 4.0F, true};
    const auto x = noise(2048, 3);
    const auto y = noise(2048, 4);
    const auto z = noise(2048, 5);

    AudioEQProcessor processor;
    quiet(processor).updateBands({first, second});
    Planes a{x};
    processPlanar(processor, a, 48000.0);
    processor.updateBands({first});
    Planes b{y};
    processPlanar(processor, b, 48000.0);
    // The reference gains the second band only before the third block as well, so in both
    // processors that section starts from rest while the first keeps its state.
    processor.updateBands({first, second});
    Planes c{z};
    processPlanar(processor, c, 48000.0);

    AudioEQProcessor reference;
    quiet(reference).updateBands({first});
    Planes ra{x};
    processPlanar(reference, ra, 48000.0);
    Planes rb{y};
    processPlanar(reference, rb, 48000.0);
    reference.updateBands({first, second});
    Planes rc{z};
    processPlanar(reference, rc, 48000.0);

    EXPECT_TRUE(bitIdentical(c[0], rc[0]));
}

// A gain change while playing keeps the section's state: the output equals
// one continuous run whose coefficients change at the block boundary.
TEST(AudioEQProcessor, GainChangeKeepsFilterState)
{
    const auto x = noise(1024, 9);
    const auto y = noise(1024, 10);
    AudioEQProcessor processor;
    quiet(processor).updateBands({{800.0F, 6.0F, 1.0F, true}});
    Planes a{x};
    processPlanar(processor, a, 48000.0);
    processor.updateBands({{800.0F, -6.0F, 1.0F, true}});
    Planes b{y};
    processPlanar(processor, b, 48000.0);

    AudioEQProcessor fresh;
    quiet(fresh).updateBands({{800.0F, -6.0F, 1.0F, true}});
    Planes rb{y};
    processPlanar(fresh, rb, 48000.0);
    // A section restarted from rest would match the fresh one exactly.
    EXPECT_FALSE(bitIdentical(b[0], rb[0]));
    // Far from the change the carried state has died away.
    EXPECT_NEAR(b[0][1000], rb[0][1000], 1e-4);
}

// Regression: a NaN band poisoned the filter state for good.
TEST(AudioEQProcessor, InvalidBandPassesAudioAndLeavesNoNaN)
{
    AudioEQProcessor processor;
    // Q zero, a centre above Nyquist and a NaN centre; each of these sections must pass audio
    // unchanged.
    quiet(processor).updateBands({{1000.0F, 6.0F, 0.0F, true}, {30000.0F, 6.0F, 1.0F, true},
                                  {std::numeric_limits<float>::quiet_NaN(), 6.0F, 1.0F, true}});
    const auto x = noise(4096, 11);
    Planes a{x};
    processPlanar(processor, a, 48000.0);
    EXPECT_TRUE(bitIdentical(a[0], x));

    // The same sections, now valid, filter like new ones.
    const ParametricEQBand valid{1000.0F, 6.0F, 1.0F, true};
    // The same positions now hold a valid band; the output must equal that of a fresh processor.
    processor.updateBands({valid});
    AudioEQProcessor reference;
    quiet(reference).updateBands({valid});
    const auto y = noise(4096, 12);
    Planes b{y};
    processPlanar(processor, b, 48000.0);
    Planes rb{y};
    processPlanar(reference, rb, 48000.0);
    EXPECT_TRUE(bitIdentical(b[0], rb[0]));
}

// A NaN sample spoils its own block only; the next block is clean again.
TEST(AudioEQProcessor, NaNInputDoesNotStickInTheState)
{
    AudioEQProcessor processor;
    quiet(processor).updateBands({{1000.0F, 6.0F, 1.0F, true}});
    Planes a{noise(256, 13)};
    // The NaN sits in the first block only; every sample of the following block must be finite.
    a[0][100] = std::numeric_limits<float>::quiet_NaN();
    processPlanar(processor, a, 48000.0);
    Planes b{noise(256, 14)};
    processPlanar(processor, b, 48000.0);
    for (const float v : b[0])
        ASSERT_TRUE(std::isfinite(v));
}

TEST(AudioEQProcessor, TenChannelListEqualisesOnlyTheFirstEight)
{
    AudioEQProcessor processor;
    processor.updateBands({{2000.0F, 12.0F, 1.0F, true}});
    processor.setLimiter({true, -6.0F});
    Planes planes;
    for (unsigned ch = 0; ch < 10; ++ch)
        planes.push_back(noise(512, 20 + ch, 0.3F));
    // A full-scale sample on the tenth channel. The other samples of channels 8 and 9 are at most
    // 0.3, below the −6 dB threshold of about 0.501, so they must stay bit-identical while sample
    // 17 is limited.
    planes[9][17] = 1.0F;
    const Planes before = planes;
    processPlanar(processor, planes, 48000.0);
    for (size_t ch = 0; ch < 8; ++ch)
        EXPECT_FALSE(bitIdentical(planes[ch], before[ch])) << ch;
    for (size_t ch = 8; ch < 10; ++ch) {
        for (size_t n = 0; n < 512; ++n) {
            if (n != 17) {
                ASSERT_EQ(planes[ch][n], before[ch][n]) << ch << " " << n;
            }
        }
    }
    // Channel 10 still passes the limiter.
    EXPECT_NEAR(planes[9][17], 0.787F, 0.0005F);
    EXPECT_NEAR(processor.latestGainReductionDB(), -2.09F, 0.01F);
}

// Interleaved audio: each of the first eight channels has its own state, so
// an interleaved stereo buffer filters exactly like the de-interleaved pair.
TEST(AudioEQProcessor, InterleavedMatchesDeinterleaved)
{
    const std::vector<ParametricEQBand> bands{{300.0F, 6.0F, 1.0F, true}, {4000.0F, -8.0F, 2.0F, true}};
    Planes planes{noise(3000, 30), noise(3000, 31)};
    auto interleaved = interleave(planes);

    AudioEQProcessor planar;
    quiet(planar).updateBands(bands);
    processPlanar(planar, planes, 44100.0, 500);
    AudioEQProcessor packed;
    quiet(packed).updateBands(bands);
    processInterleaved(packed, interleaved, 2, 44100.0, 500);

    // The interleaved output must equal the interleaved form of the planar output.
    EXPECT_TRUE(bitIdentical(interleaved, interleave(planes)));
}

// Block sizes do not change the result: the state carries across blocks.
TEST(AudioEQProcessor, OddBlockSizesGiveTheSameSamples)
{
    // The same bands, the same limiter and a channel swap for every processor, so only the block
    // size differs.
    const auto setUp = [](AudioEQProcessor& processor) {
        processor.updateBands({{150.0F, 9.0F, 1.0F, true}, {6000.0F, -6.0F, 3.0F, true}});
        processor.setLimiter({true, -3.0F});
        processor.setAudioRoutingMatrix(std::vector<qint64>{1, 0});
    };
    const Planes input{noise(10000, 40, 1.2F), noise(10000, 41, 1.2F)};
    AudioEQProcessor whole;
    setUp(whole);
    Planes expected = input;
    processPlanar(whole, expected, 96000.0, 10000);
    // Blocks of one frame check that the state carries over at every sample.
    for (const qint64 block : {1, 7, 1024, 4096}) {
        AudioEQProcessor blocked;
        setUp(blocked);
        Planes planes = input;
        processPlanar(blocked, planes, 96000.0, block);
        EXPECT_TRUE(bitIdentical(planes[0], expected[0])) << block;
        EXPECT_TRUE(bitIdentical(planes[1], expected[1])) << block;
    }
}

TEST(AudioEQProcessor, ImpulseResponseFollowsTheDifferenceEquation)
{
    const ParametricEQBand band{1200.0F, 10.0F, 1.5F, true};
    const auto k = BiquadCoefficients::peaking(band, 44100.0);
    AudioEQProcessor processor;
    quiet(processor).updateBands({band});
    Planes planes{std::vector<float>(64, 0.0F)};
    planes[0][0] = 1.0F;
    // A block size of 7 splits the impulse response across nine blocks.
    processPlanar(processor, planes, 44100.0, 7);

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t n = 0; n < 64; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        // The reference is the direct-form difference equation in double precision; the 1e-5
        // tolerance allows for the processor's float arithmetic.
        const double y = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        EXPECT_NEAR(planes[0][n], y, 1e-5) << n;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

// ---- channel matrix ----

AudioChannelMatrix matrixWith(qint64 inputs, qint64 outputs, std::initializer_list<std::tuple<qint64, qint64, double>> points)
{
    AudioChannelMatrix matrix;
    matrix.inputCount = inputs;
    matrix.outputCount = outputs;
    matrix.gains.clear();
    for (const auto& [i, o, g] : points)
        matrix.gains[AudioChannelMatrix::crosspointKey(i, o)] = g;
    return matrix;
}

struct MatrixCase {
    const char* what;
    AudioChannelMatrix matrix;
    qint64 channels;
    // expected[o] = sum of gain x input channel, as (input, gain) pairs
    std::vector<std::vector<std::pair<int, float>>> expected;
};

TEST(AudioEQProcessor, ChannelMatrixRoutesWithinTheBuffersChannels)
{
    // Crosspoints are numbered from 1, so {1, 2} feeds buffer channel 0 into buffer channel 1.
    // Outputs beyond the buffer are dropped, buffer channels beyond the matrix inputs feed
    // nothing, and a gain of 0.0001 counts as off.
    const std::vector<MatrixCase> cases{
        {"1->2 only", matrixWith(2, 16, {{1, 2, 1.0}}), 2, {{}, {{0, 1.0F}}}},
        {"default 2x16 on four channels", AudioChannelMatrix(), 4, {{{0, 1.0F}}, {{1, 1.0F}}, {}, {}}},
        {"sum to mono at half", matrixWith(2, 2, {{1, 1, 0.5}, {2, 1, 0.5}}), 2, {{{0, 0.5F}, {1, 0.5F}}, {}}},
        {"fan out past the channels", matrixWith(2, 8, {{1, 1, 1.0}, {1, 2, 1.0}, {1, 3, 1.0}}), 2, {{{0, 1.0F}}, {{0, 1.0F}}}},
        {"inputs past the matrix are ignored", matrixWith(1, 3, {{1, 1, 1.0}, {1, 3, 2.0}}), 3, {{{0, 1.0F}}, {}, {{0, 2.0F}}}},
        {"crosspoints at or below the floor are off", matrixWith(2, 2, {{1, 1, 0.0001}, {2, 2, 0.5}}), 2, {{}, {{1, 0.5F}}}},
        {"mono buffer", matrixWith(2, 2, {{1, 1, 0.25}}), 1, {{{0, 0.25F}}}},
    };
    for (const auto& c : cases) {
        AudioEQProcessor processor;
        quiet(processor).setAudioChannelMatrix(c.matrix);
        Planes input;
        for (qint64 ch = 0; ch < c.channels; ++ch)
            input.push_back(noise(700, 50 + static_cast<unsigned>(ch), 0.2F));
        Planes planes = input;
        processPlanar(processor, planes, 48000.0);
        for (size_t o = 0; o < planes.size(); ++o) {
            for (size_t n = 0; n < planes[o].size(); ++n) {
                float want = 0.0F;
                for (const auto& [i, g] : c.expected[o])
                    want += input[static_cast<size_t>(i)][n] * g;
                // ASSERT_FLOAT_EQ allows a few ULPs, so the summation order inside the processor
                // may differ.
                ASSERT_FLOAT_EQ(planes[o][n], want) << c.what << " out " << o << " frame " << n;
            }
        }
    }
}

// With a matrix set, an interleaved buffer is neither matrixed nor routed, although the same
// routing list alone does move interleaved channels.
TEST(AudioEQProcessor, InterleavedAudioWithAMatrixPassesUnrouted)
{
    AudioEQProcessor processor;
    quiet(processor).setAudioChannelMatrix(matrixWith(2, 2, {{1, 2, 1.0}}));
    processor.setAudioRoutingMatrix(std::vector<qint64>{1, 0});
    auto samples = interleave({noise(300, 60), noise(300, 61)});
    const auto before = samples;
    processInterleaved(processor, samples, 2, 48000.0);
    EXPECT_TRUE(bitIdentical(samples, before));
}

TEST(AudioEQProcessor, MatrixWithoutOutputsLeavesAudioAlone)
{
    // A matrix with zero or negative outputs leaves every sample as it was.
    for (const qint64 outputs : {0, -3}) {
        AudioEQProcessor processor;
        quiet(processor).setAudioChannelMatrix(matrixWith(2, outputs, {{1, 1, 1.0}}));
        Planes planes{noise(100, 62), noise(100, 63)};
        const Planes before = planes;
        processPlanar(processor, planes, 48000.0);
        EXPECT_EQ(planes, before) << outputs;
    }
}

// A 16-in, 64-out matrix on a 64-channel list, longer than one scratch chunk.
TEST(AudioEQProcessor, WideMatrixOverLongBuffersMatchesTheModelRender)
{
    // Output o takes input ((o − 1) mod 16) + 1 at unity and the next input at 0.25 + 0.01·o. For
    // example, output 16 takes input 16 at 1.0 and input 1 at 0.41.
    const AudioChannelMatrix matrix = [] {
        AudioChannelMatrix m(16, 64, tv::model::AudioMatrixPreset{});
        m.gains.clear();
        for (qint64 o = 1; o <= 64; ++o) {
            m.setGain((o - 1) % 16 + 1, o, 1.0);
            m.setGain(o % 16 + 1, o, 0.25 + 0.01 * static_cast<double>(o));
        }
        return m;
    }();
    AudioEQProcessor processor;
    quiet(processor).setAudioChannelMatrix(matrix);
    const qint64 frames = 2500;
    // Channels 17 to 64 start silent; the matrix writes every one of the 64 outputs.
    Planes planes(64, std::vector<float>(frames, 0.0F));
    for (unsigned i = 0; i < 16; ++i)
        planes[i] = noise(frames, 70 + i, 0.3F);
    const Planes input = planes;
    processPlanar(processor, planes, 48000.0, frames);

    std::vector<const float*> pointers;
    for (qint64 i = 0; i < 16; ++i)
        pointers.push_back(input[static_cast<size_t>(i)].data());
    // The model's own render of the same matrix is the reference, within 1e-6.
    const auto rendered = matrix.render({pointers, frames, 48000.0});
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->channels.size(), 64U);
    for (size_t o = 0; o < 64; ++o) {
        for (qint64 n = 0; n < frames; ++n) {
            ASSERT_NEAR(planes[o][static_cast<size_t>(n)], rendered->channels[o][static_cast<size_t>(n)], 1e-6) << o << " " << n;
        }
    }
}

// ---- routing list ----

TEST(AudioEQProcessor, RoutingListMovesChannels)
{
    const struct {
        const char* what;
        std::vector<qint64> routing;
        qint64 channels;
        std::vector<int> sources;  // per output: the input channel, -1 silent
    } cases[] = {
        {"swap", {1, 0}, 2, {1, 0}},
        {"all negative leaves audio", {-1, -1}, 2, {0, 1}},
        {"empty list leaves audio", {}, 2, {0, 1}},
        {"short list silences the rest", {0}, 2, {0, -1}},
        {"one source twice", {2, 2, 0}, 3, {2, 2, 0}},
        {"source out of range is silent", {5, 0}, 2, {-1, 0}},
        {"longer list than channels", {1, 0, 0, 1}, 2, {1, 0}},
        {"mono", {0}, 1, {0}},
    };
    for (const auto& c : cases) {
        Planes input;
        for (qint64 ch = 0; ch < c.channels; ++ch)
            input.push_back(noise(333, 80 + static_cast<unsigned>(ch)));
        // Each case runs planar and interleaved with a fresh processor, in blocks of 100 frames.
        for (const bool interleaved : {false, true}) {
            AudioEQProcessor processor;
            quiet(processor).setAudioRoutingMatrix(c.routing);
            Planes expected;
            for (const int source : c.sources)
                expected.push_back(source < 0 ? std::vector<float>(333, 0.0F) : input[static_cast<size_t>(source)]);
            if (interleaved) {
                auto samples = interleave(input);
                processInterleaved(processor, samples, c.channels, 48000.0, 100);
                EXPECT_EQ(samples, interleave(expected)) << c.what << " interleaved";
            } else {
                Planes planes = input;
                processPlanar(processor, planes, 48000.0, 100);
                EXPECT_EQ(planes, expected) << c.what << " planar";
            }
        }
    }
}

TEST(AudioEQProcessor, BufferWithoutDataIsNeitherReadNorWritten)
{
    AudioEQProcessor processor;
    quiet(processor).setAudioRoutingMatrix(std::vector<qint64>{1, 0});
    std::vector<float> left = noise(64, 90);
    // The second buffer has no data; the swap gives the left channel that empty source, so it
    // becomes silent, and the null pointer is never touched.
    AudioBufferRef refs[2] = {{left.data(), 1, 64}, {nullptr, 1, 64}};
    processor.process({refs, 48000.0});
    EXPECT_EQ(left, std::vector<float>(64, 0.0F));  // its source has no data
}

// Regression: the scratch size was checked on the first channel only, so a
// longer interleaved buffer followed by de-interleaved audio wrote past the
// end of the other channels' scratch.
TEST(AudioEQProcessor, RoutingAfterLongInterleavedBufferStaysInBounds)
{
    AudioEQProcessor processor;
    quiet(processor).setAudioRoutingMatrix(std::vector<qint64>{1, 0});
    // The buffers grow from 3000 planar frames to 40000 interleaved and then 70000 planar frames,
    // so the scratch for each channel must grow with them.
    Planes first{noise(3000, 91), noise(3000, 92)};
    processPlanar(processor, first, 48000.0, 3000);
    auto interleaved = interleave({noise(40000, 93), noise(40000, 94)});
    processInterleaved(processor, interleaved, 2, 48000.0, 40000);
    const Planes input{noise(70000, 95), noise(70000, 96)};
    Planes planes = input;
    processPlanar(processor, planes, 48000.0, 70000);
    EXPECT_EQ(planes[0], input[1]);
    EXPECT_EQ(planes[1], input[0]);

    // The same check for the channel-matrix path: routing is removed and a swap matrix is set.
    processor.setAudioRoutingMatrix(std::nullopt);
    processor.setAudioChannelMatrix(matrixWith(2, 2, {{1, 2, 1.0}, {2, 1, 1.0}}));
    planes = input;
    processPlanar(processor, planes, 48000.0, 70000);
    EXPECT_EQ(planes[0], input[1]);
    EXPECT_EQ(planes[1], input[0]);
}

TEST(AudioEQProcessor, ShorterPlaneLimitsTheRoutedFrames)
{
    AudioEQProcessor processor;
    quiet(processor).setAudioRoutingMatrix(std::vector<qint64>{1, 0});
    std::vector<float> left = noise(10, 97);
    std::vector<float> right = noise(6, 98);
    const auto l0 = left;
    const auto r0 = right;
    // The right plane has 6 frames and the left 10, so only 6 frames are routed and the left's
    // last 4 samples stay unchanged.
    AudioBufferRef refs[2] = {{left.data(), 1, 10}, {right.data(), 1, 6}};
    processor.process({refs, 48000.0});
    for (size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(left[n], r0[n]);
        EXPECT_EQ(right[n], l0[n]);
    }
    for (size_t n = 6; n < 10; ++n)
        EXPECT_EQ(left[n], l0[n]);
}

// ---- limiter ----

TEST(AudioEQProcessor, LimiterShapesAFullScaleSample)
{
    AudioEQProcessor processor;
    processor.setLimiter({true, -6.0F});
    std::vector<float> samples{-1.0F};
    AudioBufferRef ref{samples.data(), 1, 1};
    processor.process({std::span(&ref, 1), 48000.0});
    // The curve is symmetric, so −1.0 shapes to −0.787, the negative of the 1.0 case above.
    EXPECT_NEAR(samples[0], -0.787F, 0.0005F);
    EXPECT_NEAR(processor.latestGainReductionDB(), -2.09F, 0.01F);
}

TEST(AudioEQProcessor, DefaultLimiterClampsToTheCeiling)
{
    AudioEQProcessor processor;
    std::vector<float> samples{1.0F, -1.0F, 0.5F, 0.9F};
    AudioBufferRef ref{samples.data(), 1, 4};
    processor.process({std::span(&ref, 1), 48000.0});
    // At the default −0.3 dB, ±1.0 becomes ±0.966. 0.5 and 0.9 lie below the threshold and pass
    // exactly.
    EXPECT_EQ(samples, (std::vector<float>{0.966F, -0.966F, 0.5F, 0.9F}));
    EXPECT_NEAR(processor.latestGainReductionDB(), -0.3F, 0.01F);
}

TEST(AudioEQProcessor, LimiterHoldsItsCeilingAtEveryThreshold)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float thresholdDB : {-40.0F, -20.0F, -6.0F, -1.0F, -0.3F, 0.0F}) {
        AudioEQProcessor processor;
        processor.setLimiter({true, thresholdDB});
        std::vector<float> samples;
        for (float level = 0.0F; level < 4.0F; level += 0.001F) {
            samples.push_back(level);
            samples.push_back(-level);
        }
        // A ramp from 0 to 4 in both signs, followed by extreme values including both infinities,
        // which must still stay within the bound.
        samples.insert(samples.end(), {100.0F, -1.0e6F, inf, -inf});
        Planes planes{samples};
        processPlanar(processor, planes, 48000.0, 4096);
        const float threshold = std::pow(10.0F, thresholdDB / 20.0F);
        // Samples at or below the threshold pass; above it the curve never
        // goes past the ceiling.
        const float bound = std::max(MasterAudioLimiter::kCeiling, threshold);
        for (const float v : planes[0])
            ASSERT_LE(std::fabs(v), bound) << thresholdDB;
        EXPECT_LT(processor.latestGainReductionDB(), 0.0F);
    }
}

TEST(AudioEQProcessor, DisabledLimiterPassesOverloadAndReadsZero)
{
    AudioEQProcessor processor;
    processor.setLimiter({true, -6.0F});
    std::vector<float> loud{1.0F};
    AudioBufferRef ref{loud.data(), 1, 1};
    processor.process({std::span(&ref, 1), 48000.0});
    // The limiter must first show a real reduction, so that the zero below shows a reset.
    ASSERT_LT(processor.latestGainReductionDB(), -1.0F);

    processor.setLimiter(kLimiterOff);
    std::vector<float> samples{1.5F, -2.0F};
    ref = {samples.data(), 1, 2};
    processor.process({std::span(&ref, 1), 48000.0});
    EXPECT_EQ(samples, (std::vector<float>{1.5F, -2.0F}));
    // A disabled limiter leaves overload as it is and reads exactly zero.
    EXPECT_EQ(processor.latestGainReductionDB(), 0.0F);
}

TEST(AudioEQProcessor, GainReductionIsTheDeepestChannel)
{
    AudioEQProcessor processor;
    processor.setLimiter({true, -12.0F});
    // Three channels of two frames each. With t ≈ 0.251, the samples 0.3, 0.5 and 0.9 all exceed
    // it, but the reading must equal the reduction of 0.9, the loudest sample.
    Planes planes{{0.1F, 0.3F}, {0.9F, 0.2F}, {0.5F, 0.1F}};
    processPlanar(processor, planes, 48000.0);
    const float t = std::pow(10.0F, -12.0F / 20.0F);
    // The knee width is 1.5 times the gap between the 0.966 ceiling and the threshold. The shaped
    // level is t + (ceiling − t) × tanh((x − t)/w).
    const float w = (0.966F - t) * 1.5F;
    const float shaped = t + (0.966F - t) * std::tanh((0.9F - t) / w);
    EXPECT_NEAR(processor.latestGainReductionDB(), 20.0F * std::log10(shaped / 0.9F), 1e-4F);
}

TEST(AudioEQProcessor, EmptyListKeepsReadingAndDatalessListZeroesIt)
{
    AudioEQProcessor processor;
    std::vector<float> loud{1.0F};
    AudioBufferRef ref{loud.data(), 1, 1};
    processor.process({std::span(&ref, 1), 48000.0});
    const float reading = processor.latestGainReductionDB();
    ASSERT_LT(reading, 0.0F);

    // A list with no buffers leaves the last reading as it was.
    processor.process({std::span<AudioBufferRef>(), 48000.0});
    EXPECT_EQ(processor.latestGainReductionDB(), reading);

    // Buffers without data reset the reading to zero.
    AudioBufferRef empty[2] = {{nullptr, 1, 128}, {nullptr, 1, 128}};
    processor.process({empty, 48000.0});
    EXPECT_EQ(processor.latestGainReductionDB(), 0.0F);
}

TEST(AudioEQProcessor, PlanarBufferOverloadUsesTheBuffersRate)
{
    AudioEQProcessor processor;
    quiet(processor).updateBands({{1000.0F, 12.0F, 8.0F, true}});
    tv::model::PlanarAudioBuffer buffer;
    // The processor takes its rate from the buffer's format, not from an explicit argument.
    buffer.format = {2, 44100.0, 0};
    buffer.frameLength = 44100;
    buffer.channels = {sine(1000.0, 44100.0, 44100), sine(1000.0, 44100.0, 44100)};
    processor.process(buffer);
    EXPECT_EQ(processor.sampleRate(), 44100.0);
    // Channel 1 must be filtered as well; 0.1 is the amplitude of the input sine.
    EXPECT_NEAR(20.0 * std::log10(amplitudeAt(buffer.channels[1], 1000.0, 44100.0) / 0.1), 12.0, 0.05);
}

// Settings published while the feed runs reach it without tearing: every
// processed block is filtered by one complete band list or another.
TEST(AudioEQProcessor, SettingsChangeWhileProcessingOnAnotherThread)
{
    AudioEQProcessor processor;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> sawNonFinite{false};
    // The feed thread processes constant-level stereo blocks until stop is set and flags any
    // non-finite output sample.
    std::thread feed([&] {
        std::vector<float> left(512), right(512);
        while (!stop.load()) {
            std::fill(left.begin(), left.end(), 0.25F);
            std::fill(right.begin(), right.end(), -0.25F);
            AudioBufferRef refs[2] = {{left.data(), 1, 512}, {right.data(), 1, 512}};
            processor.process({refs, 48000.0});
            for (size_t n = 0; n < 512; ++n) {
                if (!std::isfinite(left[n]) || !std::isfinite(right[n]))
                    sawNonFinite = true;
            }
            ++blocks;
        }
    });
    for (int round = 0; round < 300; ++round) {
        std::vector<ParametricEQBand> bands;
        // Round r publishes r mod 12 bands at 100 Hz steps, each with a gain of (r mod 7) − 3 dB.
        // The limiter toggles every round, and the swap routing is on every third round.
        for (int b = 0; b < round % 12; ++b)
            bands.emplace_back(100.0F * static_cast<float>(b + 1), static_cast<float>(round % 7) - 3.0F, 1.0F, true);
        processor.updateBands(bands);
        processor.setLimiter({round % 2 == 0, -3.0F});
        processor.setAudioRoutingMatrix(round % 3 == 0 ? std::optional(std::vector<qint64>{1, 0}) : std::nullopt);
    }
    // Waits until the feed has processed more than ten blocks before stopping it.
    ASSERT_TRUE(tv::test::waitUntil([&] { return blocks.load() > 10; }));
    stop = true;
    feed.join();
    EXPECT_FALSE(sawNonFinite.load());
}

}  // namespace
