#pragma once
// MIDI message bytes as a sender writes them, and the quarter-frame
// sequence of one MIDI timecode position.

#include <QByteArray>

#include <initializer_list>
#include <vector>

namespace tv::control::test {

inline QByteArray midi(std::initializer_list<int> bytes)
{
    QByteArray packet;
    for (int b : bytes)
        packet.append(char(b));
    return packet;
}

// The eight quarter-frame data bytes of hh:mm:ss:ff at MTC rate code `rate`.
inline std::vector<quint8> quarterFrames(int hours, int minutes, int seconds, int frames, int rate)
{
    const int nibbles[8] = {frames & 0xF,  frames >> 4,  seconds & 0xF, seconds >> 4,
                            minutes & 0xF, minutes >> 4, hours & 0xF,   ((hours >> 4) & 1) | (rate << 1)};
    std::vector<quint8> bytes;
    for (int piece = 0; piece < 8; ++piece)
        bytes.push_back(quint8((piece << 4) | nibbles[piece]));
    return bytes;
}

}  // namespace tv::control::test
