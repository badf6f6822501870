/*
 * Converts MIDIActionType to and from its raw text through one table, so toString, fromString and
 * qHash all read the same rows; enumTypeName gives the fixed type name used alongside them.
 */
#include "model/MIDIActionType.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// Each text is both the label the interface shows and the value settings store, so editing one
// makes values saved with the old text fail to parse in fromString.
constexpr auto kActionNames = enumTextTable<EnumText<MIDIActionType>>({
    {MIDIActionType::take, u"Take / Fire Selected Cue"},
    {MIDIActionType::stop, u"Stop Playback"},
    {MIDIActionType::blackout, u"Toggle Blackout"},
    {MIDIActionType::ftb, u"Toggle FTB"},
    {MIDIActionType::freeze, u"Toggle Freeze"},
    {MIDIActionType::mute, u"Toggle Mute"},
    {MIDIActionType::goCue, u"Go Specific Cue (by ID or Number)"},
    {MIDIActionType::masterVolume, u"Master Volume (CC 0-127)"},
});

}  // namespace

QString toString(MIDIActionType action) { return kActionNames.toText(action); }

std::optional<MIDIActionType> fromString(QStringView text, MIDIActionType*)
{
    return kActionNames.fromText(text);
}

const char* enumTypeName(MIDIActionType*) { return "MIDIActionType"; }

size_t qHash(MIDIActionType action, size_t seed) noexcept
{
    return ::qHash(kActionNames.textView(action), seed);
}

}  // namespace tv::model
