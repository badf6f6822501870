#pragma once
// Reads linear timecode (SMPTE 12M: 80-bit frames in biphase-mark code)
// from mono float samples. Edges are sign changes of samples above 0.02;
// an interval shorter than 1.6 half cells is half of a 1 bit, a longer one
// a 0 bit; the 16-bit sync word ends each frame, whose BCD fields are
// checked against the rate; a frame counts only when all its 80 bits came
// in since the last frame or reset. State carries across blocks. Runs on the audio
// input thread: no locks, no allocations; the owner changes the rate or
// resets only between two blocks.

#include "model/SMPTETimecode.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace tv::control {

class LTCDecoder {
public:
    static constexpr float kThreshold = 0.02f;  // a sample registers a polarity only above this
    static constexpr double kLongEdgeHalfCells = 1.6;
    static constexpr quint16 kSyncWord = 0x3FFD;  // frame bits 64-79 in order of reception
    static constexpr std::int64_t kFrameBits = 80;

    LTCDecoder(double sampleRate, model::LTCFrameRate frameRate);

    // Each valid frame, on the thread that called processSamples. Must
    // return quickly and not allocate.
    std::function<void(const model::SMPTETimecode& timecode)> onFrame;

    void processSamples(const float* samples, std::size_t count);
    void reset();
    // Sets the rate and half-cell length again, then resets.
    void setFrameRate(model::LTCFrameRate frameRate);

    [[nodiscard]] model::LTCFrameRate frameRate() const { return frameRate_; }
    [[nodiscard]] double sampleRate() const { return sampleRate_; }
    [[nodiscard]] double halfCellSamples() const { return halfCellSamples_; }

    // Half cells per second: 160 per frame at 24, 25 and 30; 29.97 reads
    // at the 30 value.
    [[nodiscard]] static double halfCellsPerSecond(model::LTCFrameRate frameRate);

private:
    void shiftIn(bool bit);
    void decodeFrame(std::uint64_t word) const;

    model::LTCFrameRate frameRate_;
    double sampleRate_;
    float lastSample_ = 0.0f;
    std::int64_t samplesInCell_ = 0;
    double halfCellSamples_ = 0.0;
    std::uint64_t bitBufferHigh_ = 0;  // the most recent bits
    std::uint64_t bitBufferLow_ = 0;
    std::int64_t bitCount_ = 0;
    int prevPolarity_ = 0;  // -1, +1; 0: none yet
    int shortEdgeCount_ = 0;
};

}  // namespace tv::control
