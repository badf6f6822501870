/*
 * Assembles MIDI timecode nibble by nibble: each quarter-frame data byte names a piece in bits 4-6
 * that writes the low or high nibble of one field, and piece 7 completes the time and emits it. A
 * full frame sets every field at once and emits it. Fields persist between frames, so a piece that
 * arrives writes over only its own nibble and leaves the rest of the previous time in place.
 */
#include "control/midi/MTCDecoder.h"

#include <algorithm>

namespace tv::control {

namespace {

void setMTCLow(quint8& field, quint8 nibble) { field = quint8((field & 0xF0) | nibble); }
void setMTCHigh(quint8& field, quint8 nibble) { field = quint8((field & 0x0F) | (nibble << 4)); }

}  // namespace

void MTCDecoder::processQuarterFrame(quint8 data)
{
    const quint8 piece = (data >> 4) & 0x07;
    const quint8 nibble = data & 0x0F;
    // An unexpected piece resynchronises the decoder. A piece 0 is taken and piece 1 is awaited;
    // any other piece is dropped and the next piece 0 is awaited. E.g. after pieces 0 and 1, a
    // piece 3 writes nothing and the decoder waits for a 0.
    if (piece != expectedNextType_) {
        if (piece == 0) {
            setMTCLow(frames_, nibble);
            expectedNextType_ = 1;
        } else {
            expectedNextType_ = 0;
        }
        return;
    }
    expectedNextType_ = quint8((piece + 1) % 8);
    switch (piece) {
    case 0: setMTCLow(frames_, nibble); break;
    case 1: setMTCHigh(frames_, nibble); break;
    case 2: setMTCLow(seconds_, nibble); break;
    case 3: setMTCHigh(seconds_, nibble); break;
    case 4: setMTCLow(minutes_, nibble); break;
    case 5: setMTCHigh(minutes_, nibble); break;
    case 6: setMTCLow(hours_, nibble); break;
    default:
        // Piece 7 carries the top bit of the hours in bit 0 and the rate in bits 1-2. E.g. nibble
        // 0x7 sets hours bit 4 (adds 16) and gives rate 3.
        hours_ = quint8((hours_ & 0x0F) | ((nibble & 0x01) << 4));
        rate_ = (nibble >> 1) & 0x03;
        emitTimecode();
        break;
    }
}

void MTCDecoder::processFullFrame(quint8 hoursAndRate, quint8 minutes, quint8 seconds, quint8 frames)
{
    // The rate sits in bits 5-6 and the hours in bits 0-4. E.g. 0x61 gives rate 3 and hour 1.
    rate_ = (hoursAndRate >> 5) & 0x03;
    hours_ = hoursAndRate & 0x1F;
    minutes_ = minutes;
    seconds_ = seconds;
    frames_ = frames;
    emitTimecode();
}

void MTCDecoder::reset()
{
    frames_ = seconds_ = minutes_ = hours_ = rate_ = expectedNextType_ = 0;
}

void MTCDecoder::emitTimecode() const
{
    static constexpr model::LTCFrameRate kRates[] = {model::LTCFrameRate::fps24, model::LTCFrameRate::fps25,
                                                     model::LTCFrameRate::fps2997, model::LTCFrameRate::fps30};
    // These are the highest frames per rate index, so frames are clamped to them. E.g. frame 30 at
    // rate 0 (24 fps) becomes 23.
    static constexpr int kHighestFrame[] = {23, 24, 29, 29};
    // Without a handler the assembled time is dropped, but the fields keep their values for the
    // next frame.
    if (!onFrame)
        return;
    model::SMPTETimecode timecode;
    timecode.hours = std::min<int>(hours_, 23);
    timecode.minutes = std::min<int>(minutes_, 59);
    timecode.seconds = std::min<int>(seconds_, 59);
    timecode.frames = std::min<int>(frames_, kHighestFrame[rate_]);
    timecode.frameRate = kRates[rate_];
    onFrame(timecode);
}

}  // namespace tv::control
