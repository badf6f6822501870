// The tone generator's render: every signal, level and channel mode in the
// layouts an output hands over (one buffer per channel, one interleaved
// buffer, mono), driven block by block on the test thread, and the mirror
// to a published NDI sender.

#include "audio/ToneGeneratorEngine.h"
#include "audio/ToneNDIMirror.h"
#include "platform/NDISharedSender.h"
#include "platform/NullAudioBackend.h"

#include "ToneGeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <string_view>
#include <thread>
#include <vector>

using tv::audio::AudioBufferRef;
using tv::audio::ToneGeneratorEngine;
using tv::platform::NDIAudioFrameInterleaved32f;
using tv::platform::NullAudioBackend;
using tv::test::peakOf;
using tv::test::risingZeroCrossings;

namespace {

using Planes = std::vector<std::vector<float>>;

constexpr double kToneGeneratorRenderRate = 48000.0;
// One second in frames at kToneGeneratorRenderRate, so a 1 kHz tone rendered for this long should
// show 1000 rising zero crossings.
constexpr qint64 kOneSecond = 48000;
// Block size for the render helpers: 1000 frames go out as blocks of 512 and then 488, which the
// mirror test relies on.
constexpr qint64 kBlock = 512;

// Converts dBFS to a linear peak: -18 gives 10^(-0.9) ≈ 0.126, the peak the default-tone test
// expects, and -6 gives about 0.501.
float amplitudeOf(float dbfs) { return std::pow(10.0F, dbfs / 20.0F); }

// Manual clocking keeps the backend from rendering on its own, so output comes only from direct
// render calls or from pump.
NullAudioBackend::Options manualToneGeneratorRenderClocking()
{
    NullAudioBackend::Options options;
    options.clocking = NullAudioBackend::Clocking::manual;
    return options;
}

// Each test gets a fresh backend, error manager and generator, so oscillator phase and settings
// never carry over from another test.
class ToneRender : public testing::Test {
protected:
    // One buffer per channel, rendered in blocks of `block` frames.
    Planes renderPlanar(ToneGeneratorEngine& generator, int channels, qint64 frames, double rate = kToneGeneratorRenderRate,
                        qint64 block = kBlock)
    {
        // Every plane is sized to the full length up front; each block then writes into it at its
        // offset through a reference with stride 1.
        Planes planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
        std::vector<AudioBufferRef> refs(static_cast<size_t>(channels));
        for (qint64 offset = 0; offset < frames; offset += block) {
            // The last block is whatever remains: 1000 frames at 512 give counts of 512 and then
            // 488.
            const qint64 count = std::min(block, frames - offset);
            for (int c = 0; c < channels; ++c)
                refs[size_t(c)] = AudioBufferRef{planes[size_t(c)].data() + offset, 1, count};
            // The references are rebuilt for each offset, so the generator always sees planar
            // buffers of exactly `count` frames.
            generator.render(count, refs, rate);
        }
        return planes;
    }
    // Same as above, but with the fixture's own generator, so its phase carries on from earlier
    // calls in the same test.
    Planes renderPlanar(int channels, qint64 frames, double rate = kToneGeneratorRenderRate)
    {
        return renderPlanar(generator, channels, frames, rate);
    }

    // One interleaved buffer of `channels`, split into planes afterwards.
    Planes renderInterleaved(int channels, qint64 frames)
    {
        std::vector<float> samples(size_t(frames * channels));
        for (qint64 offset = 0; offset < frames; offset += kBlock) {
            const qint64 count = std::min(kBlock, frames - offset);
            // The second field is the interleaved channel count and the third is the number of
            // floats the buffer holds (count * channels), not a frame count.
            const AudioBufferRef buffer{samples.data() + offset * channels, channels, count * channels};
            // A single buffer is passed as a span of one, which is how the interleaved layout
            // reaches render.
            generator.render(count, std::span(&buffer, 1), kToneGeneratorRenderRate);
        }
        Planes planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
        for (qint64 f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c)
                planes[size_t(c)][size_t(f)] = samples[size_t(f * channels + c)];
        }
        return planes;
    }

    // Members are built in declaration order, so the backend and the error manager exist before
    // the generator that is constructed from them.
    NullAudioBackend backend{manualToneGeneratorRenderClocking()};
    tv::test::IsolatedErrorManager errors;
    // Its own stream is open but stopped: only these calls render.
    ToneGeneratorEngine generator{backend, {}, errors.manager()};
};

// A stand-in for the NDI runtime's send call: keeps each frame and a copy
// of its samples. The generator sends from a thread of its own, so the
// test waits for the frames it expects. Published for the life of the
// object.
class FakeNDISender {
public:
    // Publishing on construction and withdrawing on destruction scope the shared sender to one
    // test body.
    FakeNDISender() { publish(); }
    ~FakeNDISender() { tv::platform::withdrawNDISharedSender(); }
    FakeNDISender(const FakeNDISender&) = delete;
    FakeNDISender& operator=(const FakeNDISender&) = delete;

    // Registers this object together with the static send function; it can be called again after a
    // withdraw, as the test for an unpublished sender does.
    void publish() { tv::platform::publishNDISharedSender(this, &FakeNDISender::send); }

    // The frames sent so far, once at least `count` have been; fails the
    // test (and answers what there is) when they do not come.
    std::vector<NDIAudioFrameInterleaved32f> framesOnceSent(size_t count)
    {
        std::unique_lock lock(mutex_);
        // The predicate makes the wait cover frames that arrived before it began as well as
        // spurious wakeups; on timeout the expectation fails but the call still returns.
        EXPECT_TRUE(arrived_.wait_for(lock, kPatience, [&] { return frames_.size() >= count; }))
            << frames_.size() << " of " << count << " frames sent";
        // The list is copied out under the lock, so the caller can read it while the sender thread
        // keeps appending.
        return frames_;
    }
    std::vector<std::vector<float>> samplesOnceSent(size_t count)
    {
        (void)framesOnceSent(count);
        // Waits first, then locks again: frames_ and samples_ are appended under one lock, so
        // entry i of each belongs to the same sent frame.
        const std::lock_guard lock(mutex_);
        return samples_;
    }
    // Does not wait, so the count shows whether any frames beyond an awaited number have arrived
    // yet.
    size_t sentSoFar()
    {
        const std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    // A bound for a broken sender thread, never reached when it works.
    static constexpr std::chrono::seconds kPatience{60};

    // Stores the frame and a copy of its samples, because the stored frame keeps only the data
    // pointer.
    static void send(void* sender, const NDIAudioFrameInterleaved32f* frame)
    {
        auto* self = static_cast<FakeNDISender*>(sender);
        {
            const std::lock_guard lock(self->mutex_);
            self->frames_.push_back(*frame);
            // sampleCount is in frames, so the copy holds frames times channels floats: 488 stereo
            // frames are 976 floats; the 64-bit cast keeps the product from overflowing int.
            self->samples_.emplace_back(frame->data, frame->data + qint64(frame->sampleCount) * frame->channelCount);
        }
        // The waiter is notified after the lock is released, so it can take the lock at once.
        self->arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<NDIAudioFrameInterleaved32f> frames_;
    std::vector<std::vector<float>> samples_;
};

}  // namespace

TEST_F(ToneRender, ConfigureTakesTheFrequencyFromTheFirstTokenOfTheToneType)
{
    struct Case {
        const char* toneType;
        float hertz;
    };
    // A leading number with Hz or kHz sets the frequency, as in 100HzSquare, which gives 100;
    // names without one, such as PinkNoise, Sweep20-20k and Square, keep 1000 Hz.
    const Case cases[] = {
        {"400Hz", 400.0F},     {"1kHz", 1000.0F},       {"250Hz", 250.0F},  {"15kHz", 15000.0F},
        {"PinkNoise", 1000.0F}, {"Sweep20-20k", 1000.0F}, {"50Hz", 50.0F},    {"100HzSquare", 100.0F},
        {"5kHz", 5000.0F},     {"10kHz", 10000.0F},     {"Square", 1000.0F},
    };
    // One generator is reconfigured for every case, so each configure must replace all four
    // settings left by the one before.
    for (const Case& c : cases) {
        generator.configure(QString::fromLatin1(c.toneType), -20.0F, QStringLiteral("Left"));
        EXPECT_EQ(generator.frequency(), c.hertz) << c.toneType;
        EXPECT_EQ(generator.toneType(), QString::fromLatin1(c.toneType));
        EXPECT_EQ(generator.levelDBFS(), -20.0F);
        EXPECT_EQ(generator.channelMode(), QStringLiteral("Left"));
    }
}

TEST_F(ToneRender, StartsAsAOneKilohertzStereoSineAtMinus18)
{
    // Nothing is configured: the expected defaults are a 1 kHz sine at -18 dBFS on both channels.
    const Planes planes = renderPlanar(2, kOneSecond);
    EXPECT_NEAR(peakOf(planes[0]), 0.126F, 0.001F);
    EXPECT_EQ(planes[0], planes[1]);
    EXPECT_NEAR(risingZeroCrossings(planes[0]), 1000, 1);
}

TEST_F(ToneRender, SinePeaksAtTheConfiguredLevel)
{
    struct Case {
        const char* toneType;
        float dbfs;
        int hertz;
    };
    const Case cases[] = {{"1kHz", -18.0F, 1000}, {"1kHz", -20.0F, 1000}, {"400Hz", -12.0F, 400},
                          {"1kHz", -6.0F, 1000},  {"5kHz", 0.0F, 5000}};
    for (const Case& c : cases) {
        // A fresh engine per case starts each tone from the same initial phase, so earlier cases
        // cannot shift the measured peak.
        ToneGeneratorEngine fresh(backend, {}, errors.manager());
        fresh.configure(QString::fromLatin1(c.toneType), c.dbfs, QStringLiteral("Stereo"));
        const Planes planes = renderPlanar(fresh, 2, kOneSecond);
        // The tolerance is 0.1 % of the expected peak, so at 0 dBFS the peak must lie within 0.001
        // of 1.
        EXPECT_NEAR(peakOf(planes[0]), amplitudeOf(c.dbfs), amplitudeOf(c.dbfs) * 1e-3F) << c.toneType << c.dbfs;
        EXPECT_NEAR(risingZeroCrossings(planes[0]), c.hertz, 1) << c.toneType;
    }
}

TEST_F(ToneRender, SilenceWritesZerosAndLeavesThePhaseWhereItWas)
{
    ToneGeneratorEngine reference(backend, {}, errors.manager());
    // Reference: 700 unbroken frames from a generator that never went silent.
    const Planes unbroken = renderPlanar(reference, 1, 700);

    // 300 tone frames, then 1000 silent frames on two channels, then 400 more frames; the tone
    // joined up should match the reference sample for sample.
    const Planes before = renderPlanar(1, 300);
    generator.configure(QStringLiteral("Silence"), -18.0F, QStringLiteral("Stereo"));
    const Planes silent = renderPlanar(2, 1000);
    // These are the default settings again, so only the silent stretch can make the output differ
    // from the reference.
    generator.configure(QStringLiteral("1kHz"), -18.0F, QStringLiteral("Stereo"));
    const Planes after = renderPlanar(1, 400);

    EXPECT_EQ(peakOf(silent[0]), 0.0F);
    EXPECT_EQ(peakOf(silent[1]), 0.0F);
    std::vector<float> joined = before[0];
    joined.insert(joined.end(), after[0].begin(), after[0].end());
    EXPECT_EQ(joined, unbroken[0]);
}

TEST_F(ToneRender, AlternatingChangesSideEverySecondAt48000)
{
    generator.configure(QStringLiteral("1kHz"), -18.0F, QStringLiteral("Alternating"));
    const Planes planes = renderPlanar(2, 3 * kOneSecond);
    const auto sideOf = [&](size_t from, size_t to) {
        // At -18 dBFS the peak is about 0.126, so the 0.1 threshold separates a side carrying the
        // tone from a silent one.
        return std::pair{peakOf(planes[0], from, to) > 0.1F, peakOf(planes[1], from, to) > 0.1F};
    };
    // The counter is incremented before the side is chosen: frame 47999 is
    // the 48000th, the first on the right.
    EXPECT_EQ(sideOf(0, 47999), std::pair(true, false));
    // The last frame of the first second is still on the left, with the right side silent.
    EXPECT_EQ(planes[1][47998], 0.0F);
    EXPECT_EQ(planes[0][47999], 0.0F);
    // In the second second, frames 47999 to 95998 carry the tone on the right only.
    EXPECT_EQ(sideOf(47999, 95999), std::pair(false, true));
    EXPECT_EQ(planes[1][95999], 0.0F);
    // The 96000th frame (index 95999) switches back to the left.
    EXPECT_EQ(sideOf(95999, 143999), std::pair(true, false));
    EXPECT_EQ(planes[0][143999], 0.0F);
    // The 144000th frame (index 143999) starts the fourth second, on the right again.
    EXPECT_NE(planes[1][143999], 0.0F);
}

TEST_F(ToneRender, ChannelModeDecidesWhichChannelsOfEachLayoutCarryTheTone)
{
    enum class Layout { planar, interleaved };
    struct Case {
        Layout layout;
        int channels;
        const char* mode;
        std::vector<bool> toneOn;
    };
    // The cases follow one pattern: even channels take the left side and odd channels the right,
    // in both layouts, so a mono buffer plays only the left side.
    const Case cases[] = {
        {Layout::planar, 2, "Right", {false, true}},
        {Layout::planar, 2, "Left", {true, false}},
        {Layout::planar, 2, "Stereo", {true, true}},
        {Layout::planar, 3, "Right", {false, true, false}},
        {Layout::planar, 1, "Right", {false}},  // a mono buffer gets the left side
        {Layout::planar, 1, "Left", {true}},
        {Layout::planar, 1, "Stereo", {true}},
        {Layout::interleaved, 4, "Stereo", {true, true, true, true}},
        {Layout::interleaved, 4, "Left", {true, false, true, false}},
        {Layout::interleaved, 2, "Right", {false, true}},
        {Layout::interleaved, 3, "Right", {false, true, false}},
        {Layout::planar, 2, "Mono", {true, true}},  // an unknown mode plays on both sides
    };
    for (const Case& c : cases) {
        generator.configure(QStringLiteral("1kHz"), -6.0F, QString::fromLatin1(c.mode));
        const Planes planes =
            c.layout == Layout::planar ? renderPlanar(c.channels, 4800) : renderInterleaved(c.channels, 4800);
        // Index of the first channel expected to carry the tone; every tone channel must equal it
        // exactly. With no tone channel (mono Right) the index is never read.
        const size_t firstTone = size_t(std::find(c.toneOn.begin(), c.toneOn.end(), true) - c.toneOn.begin());
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(testing::Message() << (c.layout == Layout::planar ? "planar " : "interleaved ") << c.channels
                                            << " " << c.mode << " channel " << ch);
            if (c.toneOn[size_t(ch)]) {
                // The absolute tolerance of 0.001 applies to a peak of about 0.501.
                EXPECT_NEAR(peakOf(planes[size_t(ch)]), amplitudeOf(-6.0F), 1e-3F);
                EXPECT_EQ(planes[size_t(ch)], planes[firstTone]);
            } else {
                EXPECT_EQ(peakOf(planes[size_t(ch)]), 0.0F);
            }
        }
    }
}

TEST_F(ToneRender, SkipsBuffersWithoutDataAndWritesNoFurtherThanABufferHolds)
{
    constexpr float kUntouched = 7.0F;
    std::vector<float> shortPlane(256, kUntouched);
    // The first buffer has no data and must be skipped; the second holds only 100 frames although
    // 256 are rendered.
    const AudioBufferRef planar[] = {{nullptr, 1, 256}, {shortPlane.data(), 1, 100}};
    generator.render(256, planar, kToneGeneratorRenderRate);
    EXPECT_GT(peakOf(shortPlane, 0, 100), 0.1F);
    // The default -18 dBFS tone bounds every written sample from above.
    EXPECT_LE(peakOf(shortPlane, 0, 100), amplitudeOf(-18.0F) + 1e-6F);
    // Frames 100 to 255 lie past what the buffer holds and must keep their marker value.
    EXPECT_EQ(std::count(shortPlane.begin() + 100, shortPlane.end(), kUntouched), 156);

    // 101 floats hold 50 whole stereo frames; the odd one stays as it was.
    std::vector<float> interleaved(256, kUntouched);
    const AudioBufferRef one{interleaved.data(), 2, 101};
    // 100 frames are requested, but the buffer holds 101 floats, only 50 whole stereo frames, so
    // exactly the first 100 floats are written.
    generator.render(100, std::span(&one, 1), kToneGeneratorRenderRate);
    EXPECT_EQ(std::count(interleaved.begin(), interleaved.begin() + 100, kUntouched), 0);
    EXPECT_EQ(std::count(interleaved.begin() + 100, interleaved.end(), kUntouched), 156);
}

TEST_F(ToneRender, AnEmptyBufferListChangesNothing)
{
    ToneGeneratorEngine reference(backend, {}, errors.manager());
    // A render with no buffers must leave the oscillator where it was, so the next 1000 frames
    // match those of a generator that never rendered.
    generator.render(4800, {}, kToneGeneratorRenderRate);
    EXPECT_EQ(renderPlanar(1, 1000), renderPlanar(reference, 1, 1000));
}

TEST_F(ToneRender, SquareTriangleAndSawtoothFollowTheEndOfTheToneType)
{
    enum class Shape { sine, square, triangle, sawtooth };
    struct Case {
        const char* toneType;
        Shape shape;
        int hertz;
    };
    // The shape word must end the name: TestSquare is a square, but SquareWave and SawtoothWave
    // fall back to a sine.
    const Case cases[] = {
        {"Square", Shape::square, 1000},        {"400HzSquare", Shape::square, 400},
        {"TestSquare", Shape::square, 1000},    {"SquareWave", Shape::sine, 1000},
        {"250HzTriangle", Shape::triangle, 250}, {"Sawtooth", Shape::sawtooth, 1000},
        {"SawtoothWave", Shape::sine, 1000},
    };
    const float a = amplitudeOf(-12.0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toneType);
        ToneGeneratorEngine fresh(backend, {}, errors.manager());
        fresh.configure(QString::fromLatin1(c.toneType), -12.0F, QStringLiteral("Stereo"));
        const std::vector<float> samples = renderPlanar(fresh, 1, kOneSecond)[0];
        const double period = kToneGeneratorRenderRate / c.hertz;
        // Reads the sample a given fraction into the first cycle: at 1 kHz the period is 48
        // frames, so at(0.25) is sample 12; at 250 Hz at(0.125) is sample 24.
        const auto at = [&](double fraction) { return samples[size_t(std::lround(period * fraction))]; };
        switch (c.shape) {
        case Shape::square:
            // Every sample must be exactly +a or -a; a square has no values in between.
            EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [a](float v) { return v == a || v == -a; }),
                      qint64(samples.size()));
            EXPECT_NEAR(risingZeroCrossings(samples), c.hertz, 1);
            break;
        case Shape::triangle:
            EXPECT_FLOAT_EQ(at(0.0), 0.0F);
            EXPECT_NEAR(at(0.25), a, 1e-4F);
            // A sine would give about 0.707a here, while a linear ramp gives a/2.
            EXPECT_NEAR(at(0.125), a / 2.0F, 1e-4F);  // linear, not a sine
            EXPECT_NEAR(at(0.75), -a, 1e-4F);
            break;
        case Shape::sawtooth:
            // The sawtooth starts at -a, crosses zero halfway and reaches a/2 at three quarters;
            // the strict bound checks that it never reaches +a.
            EXPECT_FLOAT_EQ(at(0.0), -a);
            EXPECT_NEAR(at(0.5), 0.0F, 1e-5F);
            EXPECT_NEAR(at(0.75), a / 2.0F, 1e-5F);
            EXPECT_LT(peakOf(samples), a + 1e-6F);
            break;
        case Shape::sine:
            // sin(pi/4) ≈ 0.707, so one eighth of a cycle shows the sine shape.
            EXPECT_NEAR(at(0.125), a * std::sin(std::numbers::pi / 4.0), 1e-4F);
            EXPECT_NEAR(risingZeroCrossings(samples), c.hertz, 1);
            break;
        }
    }
}

TEST_F(ToneRender, SweepsRiseLogarithmicallyAndStartAgainAfterEachPass)
{
    // Cycles in a window follow from f(t) = f0 * ratio^(t / T):
    // f0 * T / ln(ratio) * (ratio^(t1 / T) - ratio^(t0 / T)).
    struct Case {
        const char* toneType;
        double f0, ratio, seconds;
    };
    // Start frequency, end-to-start ratio and pass length: 20 Hz rising by 1000 times over 5 s,
    // and 1 kHz rising by 10 times over 3 s.
    const Case cases[] = {{"Sweep20-20k", 20.0, 1000.0, 5.0}, {"Sweep1k-10k", 1000.0, 10.0, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toneType);
        ToneGeneratorEngine fresh(backend, {}, errors.manager());
        fresh.configure(QString::fromLatin1(c.toneType), -18.0F, QStringLiteral("Stereo"));
        const qint64 pass = qint64(c.seconds * kToneGeneratorRenderRate);
        // A tenth of a pass is rendered past the end so that the restart can be measured.
        const std::vector<float> samples = renderPlanar(fresh, 1, pass + pass / 10)[0];
        const auto cycles = [&](double t0, double t1) {
            // For Sweep1k-10k the first 0.3 s window gives 3000 / ln 10 * (10^0.1 - 1) ≈ 1302.9 *
            // 0.2589 ≈ 337 cycles; the last window gives about 2680.
            return c.f0 * c.seconds / std::log(c.ratio)
                   * (std::pow(c.ratio, t1 / c.seconds) - std::pow(c.ratio, t0 / c.seconds));
        };
        const double window = c.seconds / 10.0;
        const auto counted = [&](double t0) {
            return risingZeroCrossings(samples, size_t(t0 * kToneGeneratorRenderRate), size_t((t0 + window) * kToneGeneratorRenderRate));
        };
        // Low-frequency windows hold few cycles, so the tolerance adds 2 crossings to the 1 %
        // margin.
        EXPECT_NEAR(counted(0.0), cycles(0.0, window), 2.0 + cycles(0.0, window) * 0.01);
        const double last = c.seconds - window;
        EXPECT_NEAR(counted(last), cycles(last, c.seconds), cycles(last, c.seconds) * 0.01);
        // The window that begins where the pass ends must count like the first one, showing that
        // the sweep started again at f0.
        EXPECT_NEAR(counted(c.seconds), cycles(0.0, window), 2.0 + cycles(0.0, window) * 0.01);
    }
}

TEST_F(ToneRender, NoiseIsBoundedEqualOnBothSidesAndDiffersBetweenGenerators)
{
    const float a = amplitudeOf(-6.0F);
    struct Case {
        const char* toneType;
        float bound;                 // largest magnitude the filter can give
        float minRms, maxRms;
    };
    // Uniform noise over [-a, a] has an RMS of a/√3, about 0.289 here, checked to within 3 %; pink
    // and brown noise get wider bounds.
    const Case cases[] = {
        {"WhiteNoise", a, a / std::sqrt(3.0F) * 0.97F, a / std::sqrt(3.0F) * 1.03F},
        {"PinkNoise", a * 3.0F, a * 0.02F, a},
        {"BrownNoise", a * 3.75F, a * 0.02F, a * 2.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toneType);
        ToneGeneratorEngine first(backend, {}, errors.manager());
        ToneGeneratorEngine second(backend, {}, errors.manager());
        first.configure(QString::fromLatin1(c.toneType), -6.0F, QStringLiteral("Stereo"));
        second.configure(QString::fromLatin1(c.toneType), -6.0F, QStringLiteral("Stereo"));
        const Planes planes = renderPlanar(first, 2, kOneSecond);
        double energy = 0.0;
        for (float v : planes[0]) {
            ASSERT_TRUE(std::isfinite(v));
            energy += double(v) * v;
        }
        // RMS over the full second of the left channel.
        const auto rms = float(std::sqrt(energy / double(kOneSecond)));
        EXPECT_LE(peakOf(planes[0]), c.bound);
        EXPECT_GT(rms, c.minRms);
        EXPECT_LT(rms, c.maxRms);
        // Both channels carry the same noise sample for sample.
        EXPECT_EQ(planes[0], planes[1]);
        // Two generators configured alike must not produce the same noise.
        EXPECT_NE(renderPlanar(second, 1, 1000)[0], std::vector<float>(planes[0].begin(), planes[0].begin() + 1000));
    }
}

TEST_F(ToneRender, WhiteNoiseCoversTheClosedRangeEvenly)
{
    // At 0 dBFS white noise should fill [-1, 1] itself.
    generator.configure(QStringLiteral("WhiteNoise"), 0.0F, QStringLiteral("Left"));
    const std::vector<float> samples = renderPlanar(1, 10 * kOneSecond)[0];
    int bins[10] = {};
    for (float v : samples) {
        ASSERT_GE(v, -1.0F);
        ASSERT_LE(v, 1.0F);
        // Ten bins of width 0.2; v = 1 maps to index 10 and is clamped into the top bin.
        bins[std::min(9, int((v + 1.0F) * 5.0F))]++;
    }
    for (int count : bins)
        EXPECT_NEAR(count, double(samples.size()) / 10.0, double(samples.size()) / 100.0);
}

TEST_F(ToneRender, AnUnusableRateGivesSilenceInsteadOfNaN)
{
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        // The plane is prefilled with 0.5, so all zeros shows that render wrote silence rather
        // than skipping the buffer.
        std::vector<float> plane(256, 0.5F);
        const AudioBufferRef buffer{plane.data(), 1, 256};
        generator.render(256, std::span(&buffer, 1), rate);
        EXPECT_EQ(peakOf(plane), 0.0F) << rate;
    }
    // The oscillator did not move.
    ToneGeneratorEngine reference(backend, {}, errors.manager());
    EXPECT_EQ(renderPlanar(1, 500), renderPlanar(reference, 1, 500));
}

TEST_F(ToneRender, PhaseStaysWithinOneTurnWhenTheToneIsAboveTheRate)
{
    // 15 kHz at 8 kHz steps more than a turn per frame; a sawtooth shows
    // the phase directly.
    generator.configure(QStringLiteral("15kHzSawtooth"), 0.0F, QStringLiteral("Left"));
    // 80000 frames at 8 kHz are ten seconds; each step of 15000 / 8000 = 1.875 turns must wrap,
    // keeping the sawtooth in [-1, 1).
    const std::vector<float> samples = renderPlanar(1, 80000, 8000.0)[0];
    for (float v : samples) {
        ASSERT_GE(v, -1.0F);
        ASSERT_LT(v, 1.0F);
    }
}

TEST_F(ToneRender, EveryBlockIsMirroredToAPublishedNDISenderAsInterleavedFloat)
{
    FakeNDISender sender;
    generator.configure(QStringLiteral("1kHz"), -6.0F, QStringLiteral("Left"));
    // Left mode leaves the right channel silent, which separates the two NDI slots.
    const Planes stereo = renderPlanar(2, 1000);  // blocks of 512 and 488

    // Two blocks were rendered, so two frames are awaited from the sender thread.
    std::vector<NDIAudioFrameInterleaved32f> frames = sender.framesOnceSent(2);
    std::vector<std::vector<float>> samples = sender.samplesOnceSent(2);
    ASSERT_EQ(frames.size(), 2U);
    const NDIAudioFrameInterleaved32f& last = frames[1];
    EXPECT_EQ(last.sampleRate, 48000);
    EXPECT_EQ(last.channelCount, 2);
    EXPECT_EQ(last.sampleCount, 488);
    // The test expects the timecode field to be set to the largest int64 value.
    EXPECT_EQ(last.timecode, std::numeric_limits<std::int64_t>::max());
    for (size_t f = 0; f < 488; ++f) {
        // The left channel of the second block starts at frame 512 of the plane; it lands in the
        // even slots, while the odd slots stay silent.
        ASSERT_EQ(samples[1][2 * f], stereo[0][512 + f]) << f;
        ASSERT_EQ(samples[1][2 * f + 1], 0.0F) << f;
    }

    // Four interleaved channels carry the tone on the third as well; NDI
    // gets left, right and silence.
    generator.configure(QStringLiteral("1kHz"), -6.0F, QStringLiteral("Stereo"));
    // A single interleaved block of 256 frames becomes the third frame sent.
    const Planes four = renderInterleaved(4, 256);
    frames = sender.framesOnceSent(3);
    samples = sender.samplesOnceSent(3);
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[2].channelCount, 4);
    for (size_t f = 0; f < 256; ++f) {
        ASSERT_EQ(samples[2][4 * f], four[0][f]);
        ASSERT_EQ(samples[2][4 * f + 1], four[1][f]);
        ASSERT_EQ(samples[2][4 * f + 2], 0.0F);
        ASSERT_EQ(samples[2][4 * f + 3], 0.0F);
    }
    // Locally the third channel does carry the tone, so its silence in the mirror comes from the
    // mirror alone.
    EXPECT_GT(peakOf(four[2]), 0.4F);

    // Mono: one channel, the left side, in consecutive slots.
    const Planes mono = renderPlanar(1, 300);
    frames = sender.framesOnceSent(4);
    samples = sender.samplesOnceSent(4);
    ASSERT_EQ(frames.size(), 4U);
    EXPECT_EQ(frames[3].channelCount, 1);
    EXPECT_EQ(samples[3], mono[0]);
}

TEST_F(ToneRender, NothingIsSentWithoutAPublishedSender)
{
    FakeNDISender sender;
    // The sender is withdrawn, but the object stays alive so that it can be published again.
    tv::platform::withdrawNDISharedSender();
    (void)renderPlanar(2, 1000);
    // Published again: the first frame sent is the block rendered after.
    sender.publish();
    const Planes after = renderPlanar(2, 300);
    const std::vector<std::vector<float>> samples = sender.samplesOnceSent(1);
    ASSERT_EQ(samples.size(), 1U);
    // Only the 300-frame block after publishing arrives: 300 stereo frames are 600 floats.
    ASSERT_EQ(samples[0].size(), 600U);
    for (size_t f = 0; f < 300; ++f)
        ASSERT_EQ(samples[0][2 * f], after[0][f]) << f;
}

TEST_F(ToneRender, BlocksLongerThanAMirrorChunkAreMirroredWholeInOrder)
{
    FakeNDISender sender;
    // 4 × 2048 = 8192 frames, leaving 1808 for the fifth chunk.
    constexpr qint64 kFrames = 10000;  // five chunks of at most 2048 frames
    Planes planes(2, std::vector<float>(kFrames));
    const AudioBufferRef refs[] = {{planes[0].data(), 1, kFrames}, {planes[1].data(), 1, kFrames}};
    // A single render call of 10000 frames, larger than any one mirror chunk.
    generator.render(kFrames, refs, kToneGeneratorRenderRate);

    const std::vector<NDIAudioFrameInterleaved32f> frames = sender.framesOnceSent(5);
    const std::vector<std::vector<float>> samples = sender.samplesOnceSent(5);
    ASSERT_EQ(frames.size(), 5U);
    std::vector<float> left;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].sampleCount, i < 4 ? 2048 : 10000 - 4 * 2048);
        for (size_t f = 0; f < size_t(frames[i].sampleCount); ++f)
            left.push_back(samples[i][2 * f]);
    }
    // The left slots of the five chunks, joined in the order they were sent, must rebuild the
    // whole left plane.
    EXPECT_EQ(left, planes[0]);
}

// The callback sent each block itself under the process's NDI lock, which
// other threads hold across a sender's creation and a whole video frame.
TEST_F(ToneRender, TheCallbackNeverWaitsForTheNDILock)
{
    constexpr int kBlocks = 40;  // more than the mirror's pool holds
    constexpr int kPeriod = 512;
    NullAudioBackend::Options options = manualToneGeneratorRenderClocking();
    std::mutex renderedLock;
    std::vector<float> rendered;  // left channel, as the stream played it
    // Records the left channel exactly as the stream played it, for comparison with what NDI
    // received.
    options.outputObserver = [&](const float* const* channels, int, int frameCount) {
        const std::lock_guard lock(renderedLock);
        rendered.insert(rendered.end(), channels[0], channels[0] + frameCount);
    };
    NullAudioBackend pumped(options);
    ToneGeneratorEngine engine(pumped, {}, errors.manager());
    // Activating the engine and updating its tone state starts its own stream, which pump then
    // drives.
    engine.setActive(true);
    engine.updateToneState();
    FakeNDISender sender;

    // This thread holds the NDI lock while the callback renders 40 blocks on another thread.
    std::unique_lock held(tv::platform::ndiSenderLock());
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    // The stream's callback, on a thread of its own while this one holds the lock.
    std::thread audio([&] {
        // 40 blocks of 512 frames, pumped as 20480 frames.
        pumped.pump(kBlocks * kPeriod);
        {
            const std::lock_guard lock(doneLock);
            done = true;
        }
        doneChanged.notify_all();
    });
    {
        // A bound for the fault only: a callback that waits for the lock
        // would never end while it is held.
        std::unique_lock lock(doneLock);
        EXPECT_TRUE(doneChanged.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            << "the callback waited for the NDI lock";
    }
    // The lock is released only after the callback has finished, then the sender thread may send.
    held.unlock();
    audio.join();
    // Shutdown comes after the audio thread has been joined.
    engine.shutdown();

    // What the pool held went out in order once the lock was free; the rest
    // was dropped, not waited for.
    const std::vector<std::vector<float>> samples = sender.samplesOnceSent(tv::audio::ToneNDIMirror::kChunkCount);
    ASSERT_EQ(samples.size(), size_t(tv::audio::ToneNDIMirror::kChunkCount));
    const std::lock_guard lock(renderedLock);
    ASSERT_EQ(rendered.size(), size_t(kBlocks * kPeriod));
    for (size_t block = 0; block < samples.size(); ++block) {
        ASSERT_EQ(samples[block].size(), size_t(2 * kPeriod));
        for (size_t f = 0; f < size_t(kPeriod); ++f)
            ASSERT_EQ(samples[block][2 * f], rendered[block * kPeriod + f]) << block << " " << f;
    }
    // No further frames may arrive beyond those the pool held.
    EXPECT_EQ(sender.sentSoFar(), samples.size());
}

TEST_F(ToneRender, SettingsChangedWhileRenderingReachABlockWhole)
{
    // A block renders either "Left" loud or "Right" quiet; a block that
    // mixed the two settings would show the loud level on the right or
    // the quiet one on the left.
    NullAudioBackend::Options options = manualToneGeneratorRenderClocking();
    std::atomic<int> mixedBlocks{0};
    std::atomic<int> blocks{0};
    const float loud = amplitudeOf(-6.0F);
    // The loud level is about 0.501 and the quiet one 0.01, so the two can never be confused.
    const float quiet = amplitudeOf(-40.0F);
    options.outputObserver = [&](const float* const* channels, int, int frameCount) {
        float left = 0.0F;
        float right = 0.0F;
        for (int i = 0; i < frameCount; ++i) {
            left = std::max(left, std::abs(channels[0][i]));
            right = std::max(right, std::abs(channels[1][i]));
        }
        // A whole "Left loud" block has a silent right side and a left peak above 0.02 and no
        // higher than the loud level.
        const bool loudLeft = right == 0.0F && left > quiet * 2.0F && left <= loud + 1e-6F;
        const bool quietRight = left == 0.0F && right > 0.0F && right <= quiet + 1e-6F;
        if (!loudLeft && !quietRight)
            mixedBlocks.fetch_add(1);
        blocks.fetch_add(1);
    };
    NullAudioBackend threaded(options);
    ToneGeneratorEngine engine(threaded, {}, errors.manager());
    engine.configure(QStringLiteral("400Hz"), -6.0F, QStringLiteral("Left"));
    engine.setActive(true);
    engine.updateToneState();

    std::atomic<bool> done{false};
    std::thread pump([&] {
        // The backend is pumped in blocks of 64 frames until the main thread stops it.
        while (!done.load())
            threaded.pump(64);
    });
    // The main thread switches between the two settings as fast as it can until 4000 blocks have
    // been observed.
    for (int i = 0; blocks.load() < 4000; ++i) {
        if (i % 2 == 0)
            engine.configure(QStringLiteral("1kHz"), -40.0F, QStringLiteral("Right"));
        else
            engine.configure(QStringLiteral("400Hz"), -6.0F, QStringLiteral("Left"));
    }
    // The pump thread stops and is joined before shutdown, so no block is counted after the engine
    // closes.
    done.store(true);
    pump.join();
    engine.shutdown();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(mixedBlocks.load(), 0);
}

// A level above about 770 dBFS made the amplitude infinite, and infinity
// times sin 0 put NaN on the output.
TEST_F(ToneRender, EveryLevelGivesFiniteSamplesAndUnplayableAmplitudesPlayAtFullScale)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        float dbfs;
        float sinePeak;  // of the 1 kHz sine; 1 where the level plays at full scale
    };
    // 740 dBFS gives 10^37, which is still finite for a sine; +infinity, NaN, float max and levels
    // from 770 dBFS up play at full scale, and -infinity is silent.
    const Case cases[] = {
        {0.0F, 1.0F},
        {-20.0F, 0.1F},
        {740.0F, 1e37F},  // loud beyond sense, but every waveform stays finite: as asked
        {770.0F, 1.0F},   // finite amplitude, but noise at it would overflow
        {771.0F, 1.0F},   // the amplitude itself overflows
        {1000.0F, 1.0F},
        {std::numeric_limits<float>::max(), 1.0F},
        {kInfinity, 1.0F},
        {std::numeric_limits<float>::quiet_NaN(), 1.0F},
        {-kInfinity, 0.0F},
    };
    const char* const toneTypes[] = {"1kHz",        "Square",     "250HzTriangle", "Sawtooth",  "Sweep20-20k",
                                     "Sweep1k-10k", "WhiteNoise", "PinkNoise",     "BrownNoise"};
    for (const Case& c : cases) {
        for (const char* toneType : toneTypes) {
            SCOPED_TRACE(testing::Message() << toneType << " at " << c.dbfs << " dBFS");
            ToneGeneratorEngine fresh(backend, {}, errors.manager());
            fresh.configure(QString::fromLatin1(toneType), c.dbfs, QStringLiteral("Stereo"));
            const Planes planes = renderPlanar(fresh, 2, kOneSecond / 4);
            for (const std::vector<float>& plane : planes) {
                // Every sample of every waveform must be finite at every level.
                ASSERT_TRUE(std::all_of(plane.begin(), plane.end(), [](float v) { return std::isfinite(v); }));
                // Noise peaks at most 16 times its amplitude.
                ASSERT_LE(peakOf(plane), c.sinePeak * 16.0F);
            }
            // Only the sine and the square reach their amplitude exactly; with -infinity the
            // tolerance is zero, so the peak must be exactly 0.
            if (std::string_view(toneType) == "1kHz" || std::string_view(toneType) == "Square") {
                EXPECT_NEAR(peakOf(planes[0]), c.sinePeak, c.sinePeak * 1e-3F);
            }
        }
    }
}

// A positive rate so small that the phase step overflowed gave NaN from the
// second sample on.
TEST_F(ToneRender, ARateBelowOneHertzGivesSilence)
{
    // Every rate tried lies below 1 Hz, from the smallest denormal up to 0.5.
    for (const double rate : {std::numeric_limits<double>::denorm_min(), 1e-306, 0.5}) {
        for (const char* toneType : {"1kHz", "Sweep20-20k"}) {
            SCOPED_TRACE(testing::Message() << toneType << " at " << rate << " Hz");
            ToneGeneratorEngine fresh(backend, {}, errors.manager());
            fresh.configure(QString::fromLatin1(toneType), 0.0F, QStringLiteral("Stereo"));
            const Planes planes = renderPlanar(fresh, 1, 2048, rate);
            // Every sample must be exactly zero, not merely small.
            EXPECT_TRUE(std::all_of(planes[0].begin(), planes[0].end(), [](float v) { return v == 0.0F; }));
        }
    }
}
