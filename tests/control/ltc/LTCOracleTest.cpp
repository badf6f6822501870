// The LTC decoder against an independent implementation of the SMPTE 12M
// layout, libltc, installed as a test-only oracle: what libltc's encoder
// sends (band-limited edges, its own levels, the drop-frame flag it sets at
// 29.97) decodes to the frames it encoded, and the signal the other tests
// build decodes in libltc's decoder to the frames they expect. Without
// libltc the tests say so and skip.

#include "LTCSignal.h"

#include "control/ltc/LTCDecoder.h"

#include <gtest/gtest.h>

#ifdef TV_HAVE_LIBLTC
#include <ltc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tv::control::test {
namespace {

using model::LTCFrameRate;

#ifdef TV_HAVE_LIBLTC

struct RateCase {
    LTCFrameRate rate;
    double fps;
    LTC_TV_STANDARD standard;
};

const RateCase kRates[] = {
    {LTCFrameRate::fps24, 24.0, LTC_TV_FILM_24},
    {LTCFrameRate::fps25, 25.0, LTC_TV_625_50},
    {LTCFrameRate::fps2997, 29.97, LTC_TV_525_60},
    {LTCFrameRate::fps30, 30.0, LTC_TV_525_60},
};

std::string label(double fps, double sampleRate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g fps at %g Hz", fps, sampleRate);
    return text;
}

bool sameTime(const model::SMPTETimecode& a, const model::SMPTETimecode& b)
{
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.frames == b.frames;
}

// `decoded` is `sent` in order, but for the first frame (the decoder finds
// its polarity on it) and the last (its final bit ends only at the next
// cell's edge).
void expectRunOf(const std::vector<model::SMPTETimecode>& decoded, const std::vector<model::SMPTETimecode>& sent,
                 const std::string& name)
{
    ASSERT_GE(decoded.size() + 2, sent.size()) << name;
    ASSERT_FALSE(decoded.empty()) << name;
    const auto first = std::find_if(sent.begin(), sent.end(),
                                    [&](const model::SMPTETimecode& t) { return sameTime(t, decoded.front()); });
    ASSERT_NE(first, sent.end()) << name << ": the first decoded frame was never sent";
    ASSERT_LE(std::distance(first, sent.end()), std::ptrdiff_t(sent.size())) << name;
    ASSERT_GE(std::size_t(std::distance(first, sent.end())), decoded.size()) << name;
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), first, sameTime)) << name;
}

TEST(LTCOracle, OurDecoderReadsLibltcEncoderOutput)
{
    for (const RateCase& rate : kRates) {
        for (double sampleRate : {44100.0, 48000.0}) {
            LTCEncoder* encoder = ltc_encoder_create(sampleRate, rate.fps, rate.standard, 0);
            ASSERT_NE(encoder, nullptr);
            ::SMPTETimecode start{};
            start.hours = 10;
            start.mins = 59;
            start.secs = 59;
            start.frame = 18;  // crosses the hour inside the run at every rate
            ltc_encoder_set_timecode(encoder, &start);
            std::vector<float> samples;
            std::vector<model::SMPTETimecode> sent;
            for (int i = 0; i < 16; ++i) {
                ::SMPTETimecode now{};
                ltc_encoder_get_timecode(encoder, &now);
                sent.push_back({now.hours, now.mins, now.secs, now.frame, rate.rate});
                ltc_encoder_encode_frame(encoder);
                ltcsnd_sample_t* buffer = nullptr;
                const int count = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
                for (int s = 0; s < count; ++s)
                    samples.push_back((float(buffer[s]) - 128.0f) / 128.0f);
                ltc_encoder_inc_timecode(encoder);
            }
            ltc_encoder_free(encoder);

            LTCDecoder decoder(sampleRate, rate.rate);
            std::vector<model::SMPTETimecode> decoded;
            decoder.onFrame = [&decoded](const model::SMPTETimecode& t) { decoded.push_back(t); };
            constexpr std::size_t kBlock = 256;
            for (std::size_t at = 0; at < samples.size(); at += kBlock)
                decoder.processSamples(samples.data() + at, std::min(kBlock, samples.size() - at));
            expectRunOf(decoded, sent, label(rate.fps, sampleRate));
        }
    }
}

TEST(LTCOracle, LibltcDecodesTheTestSignal)
{
    for (const RateCase& rate : kRates) {
        LTCSignalOptions options;
        options.rate = rate.rate;
        options.sampleRate = 48000.0;
        const model::SMPTETimecode first{10, 59, 59, 18, rate.rate};
        std::vector<model::SMPTETimecode> sent;
        model::SMPTETimecode t = first;
        for (int i = 0; i < 16; ++i, t = nextLTCFrame(t))
            sent.push_back(t);
        std::vector<float> samples = ltcSignal(first, 16, options);

        ::LTCDecoder* decoder = ltc_decoder_create(int(options.sampleRate / rate.fps), 32);
        ASSERT_NE(decoder, nullptr);
        ltc_decoder_write_float(decoder, samples.data(), samples.size(), 0);
        std::vector<model::SMPTETimecode> decoded;
        LTCFrameExt frame{};
        while (ltc_decoder_read(decoder, &frame) > 0) {
            ::SMPTETimecode time{};
            ltc_frame_to_time(&time, &frame.ltc, 0);
            decoded.push_back({time.hours, time.mins, time.secs, time.frame, rate.rate});
        }
        ltc_decoder_free(decoder);
        expectRunOf(decoded, sent, label(rate.fps, options.sampleRate));
    }
}

#else

TEST(LTCOracle, NeedsLibltc)
{
    GTEST_SKIP() << "libltc is not installed (Debian: libltc-dev): the decoder is not compared with it";
}

#endif

}  // namespace
}  // namespace tv::control::test
