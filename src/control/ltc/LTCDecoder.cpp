/*
 * Turns a mono float sample stream into SMPTE timecode values, one block at a time, keeping every
 * piece of decoding state between blocks. processSamples measures the spacing between polarity
 * changes and turns each spacing into a bit. shiftIn pushes each bit into a 128-bit shift register
 * and watches for the sync word. When the sync word ends a complete frame, decodeFrame reads its
 * BCD fields and passes any plausible timecode to onFrame. setFrameRate and reset clear the
 * partial bits, so a frame never mixes edges from before and after the call.
 */
#include "control/ltc/LTCDecoder.h"

#include <cmath>

namespace tv::control {

LTCDecoder::LTCDecoder(double sampleRate, model::LTCFrameRate frameRate)
    : frameRate_(frameRate), sampleRate_(sampleRate), halfCellSamples_(sampleRate / halfCellsPerSecond(frameRate))
{
}

// Each frame has 160 half cells: 24 × 160 = 3840, 25 × 160 = 4000 and 30 × 160 = 4800. 29.97 falls
// through to the 30 value.
double LTCDecoder::halfCellsPerSecond(model::LTCFrameRate frameRate)
{
    switch (frameRate) {
    case model::LTCFrameRate::fps24: return 3840.0;
    case model::LTCFrameRate::fps25: return 4000.0;
    case model::LTCFrameRate::fps2997:
    case model::LTCFrameRate::fps30: break;
    }
    return 4800.0;
}

void LTCDecoder::setFrameRate(model::LTCFrameRate frameRate)
{
    frameRate_ = frameRate;
    // For example, at 48000 Hz and 25 fps this gives 48000 / 4000 = 12 samples per half cell.
    halfCellSamples_ = sampleRate_ / halfCellsPerSecond(frameRate);
    reset();
}

void LTCDecoder::reset()
{
    lastSample_ = 0.0f;
    samplesInCell_ = 0;
    bitBufferHigh_ = 0;
    bitBufferLow_ = 0;
    bitCount_ = 0;
    prevPolarity_ = 0;
    shortEdgeCount_ = 0;
}

void LTCDecoder::processSamples(const float* samples, std::size_t count)
{
    // At 48000 Hz and 25 fps this is 1.6 × 12 = 19.2 samples. An interval of about 12 counts as
    // short and one of about 24 counts as long.
    const double longEdge = kLongEdgeHalfCells * halfCellSamples_;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        const int polarity = v < 0.0f ? -1 : 1;
        const bool registers = std::fabs(v) > kThreshold;
        lastSample_ = v;
        // Until one sample passes the threshold there is no polarity to compare with, so no edge
        // can be measured. The leading quiet samples are counted into the first interval.
        if (prevPolarity_ == 0) {
            if (registers)
                prevPolarity_ = polarity;
            ++samplesInCell_;
            continue;
        }
        // Samples inside the threshold never end an interval, even when their sign differs from
        // the last edge.
        if (!registers || polarity == prevPolarity_) {
            ++samplesInCell_;
            continue;
        }
        prevPolarity_ = polarity;
        // The interval counts the samples since the last edge, including this one.
        const double interval = double(samplesInCell_ + 1);
        if (longEdge > interval) {
            // Two short intervals in a row make one 1 bit. A single short interval only arms the
            // count.
            if (++shortEdgeCount_ == 2) {
                shortEdgeCount_ = 0;
                shiftIn(true);
            }
        } else {
            shortEdgeCount_ = 0;  // a lone short interval is dropped
            shiftIn(false);
        }
        samplesInCell_ = 0;
    }
}

void LTCDecoder::shiftIn(bool bit)
{
    // The two words act as one 128-bit register shifted right. Each new bit enters at bit 63 of
    // the high word, and the bit that leaves high bit 0 moves into low bit 63.
    bitBufferLow_ = (bitBufferLow_ >> 1) | (bitBufferHigh_ << 63);
    bitBufferHigh_ = (bitBufferHigh_ >> 1) | (std::uint64_t(bit) << 63);
    ++bitCount_;
    // The 16 newest bits, earliest first as the most significant: the
    // register holds the newest at bit 63, so they read reversed.
    std::uint16_t newest = 0;
    for (int k = 0; k < 16; ++k)
        newest = std::uint16_t((newest << 1) | ((bitBufferHigh_ >> (48 + k)) & 1));
    if (newest != kSyncWord)
        return;
    // Only a frame whose 80 bits all arrived since the last frame or reset:
    // after a rate change or a dropout the zeroed register would otherwise
    // complete a frame of zeros behind the next sync word.
    if (bitCount_ >= kFrameBits)
        decodeFrame((bitBufferHigh_ << 16) | (bitBufferLow_ >> 48));
    // The register is cleared after every sync word, whether or not a frame was decoded. The next
    // frame must therefore fill all 80 bits again.
    bitBufferHigh_ = 0;
    bitBufferLow_ = 0;
    bitCount_ = 0;
    shortEdgeCount_ = 0;
}

// Bit i of the word is the frame's i-th received bit: shifting the high word left by 16 drops the
// sync word, and the top 16 bits of the low word supply bits 0–15. Each field is BCD, with 4 bits
// of units and 2–3 bits of tens; for example, frame units 4 and tens 2 give 24.
void LTCDecoder::decodeFrame(std::uint64_t word) const
{
    auto bits = [word](int first, int count) { return int((word >> first) & ((1u << count) - 1)); };
    const int hours = bits(48, 4) + 10 * bits(56, 2);
    const int minutes = bits(32, 4) + 10 * bits(40, 3);
    const int seconds = bits(16, 4) + 10 * bits(24, 3);
    const int frames = bits(0, 4) + 10 * bits(8, 2);
    // At 29.97 fps, frames are checked against the 30 limit.
    const int frameLimit = frameRate_ == model::LTCFrameRate::fps24 ? 24 : frameRate_ == model::LTCFrameRate::fps25 ? 25 : 30;
    if (hours > 23 || minutes > 59 || seconds > 59 || frames >= frameLimit)
        return;
    if (onFrame)
        onFrame(model::SMPTETimecode{hours, minutes, seconds, frames, frameRate_});
}

}  // namespace tv::control
