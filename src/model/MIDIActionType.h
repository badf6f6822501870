#pragma once
// MIDIActionType: the actions that an external trigger (a MIDI note or
// controller, an Art-Net channel, the visual mapping mode) can fire. The raw
// text of each case is both what the interface shows and what settings and
// documents store. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class MIDIActionType {
    take,
    stop,
    blackout,
    ftb,
    freeze,
    mute,
    goCue,
    masterVolume,
};

// Every case in picker order.
inline constexpr std::array<MIDIActionType, 8> kAllMIDIActionTypes{
    MIDIActionType::take,   MIDIActionType::stop, MIDIActionType::blackout, MIDIActionType::ftb,
    MIDIActionType::freeze, MIDIActionType::mute, MIDIActionType::goCue,    MIDIActionType::masterVolume,
};

[[nodiscard]] QString toString(MIDIActionType action);
// Exactly one of the eight raw texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<MIDIActionType> fromString(QStringView text, MIDIActionType* /*tag*/);
[[nodiscard]] const char* enumTypeName(MIDIActionType* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(MIDIActionType action, size_t seed = 0) noexcept;

}  // namespace tv::model
