#pragma once
// Assembles MIDI timecode: eight quarter-frame pieces (0 to 7, in order,
// without a gap) or one full-frame message give one SMPTETimecode, limited
// to the ranges of its rate. Pieces out of order wait for the next piece 0,
// so a sender running backwards yields nothing. Main thread only (the MIDI
// engine feeds it there); onFrame runs inside the call that completes a
// timecode.

#include "model/SMPTETimecode.h"

#include <QtGlobal>

#include <functional>

namespace tv::control {

class MTCDecoder {
public:
    std::function<void(const model::SMPTETimecode& timecode)> onFrame;

    // The data byte of one quarter-frame message (status 0xF1).
    void processQuarterFrame(quint8 data);
    // The four time bytes of a full-frame message: hours with the rate in
    // bits 5-6, minutes, seconds, frames.
    void processFullFrame(quint8 hoursAndRate, quint8 minutes, quint8 seconds, quint8 frames);
    // Back to the state of a new decoder; onFrame stays.
    void reset();

private:
    void emitTimecode() const;

    quint8 frames_ = 0;
    quint8 seconds_ = 0;
    quint8 minutes_ = 0;
    quint8 hours_ = 0;
    quint8 rate_ = 0;
    quint8 expectedNextType_ = 0;
};

}  // namespace tv::control
