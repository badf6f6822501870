#include "model/MIDIActionType.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct ActionName {
    MIDIActionType action;
    const char16_t* text;
};

constexpr ActionName kActionNames[] = {
    {MIDIActionType::take, u"Take / Fire Selected Cue"},
    {MIDIActionType::stop, u"Stop Playback"},
    {MIDIActionType::blackout, u"Toggle Blackout"},
    {MIDIActionType::ftb, u"Toggle FTB"},
    {MIDIActionType::freeze, u"Toggle Freeze"},
    {MIDIActionType::mute, u"Toggle Mute"},
    {MIDIActionType::goCue, u"Go Specific Cue (by ID or Number)"},
    {MIDIActionType::masterVolume, u"Master Volume (CC 0-127)"},
};

}  // namespace

QString toString(MIDIActionType action)
{
    for (const auto& entry : kActionNames) {
        if (entry.action == action)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

std::optional<MIDIActionType> fromString(QStringView text, MIDIActionType*)
{
    for (const auto& entry : kActionNames) {
        if (text == QStringView(entry.text))
            return entry.action;
    }
    return std::nullopt;
}

const char* enumTypeName(MIDIActionType*) { return "MIDIActionType"; }

size_t qHash(MIDIActionType action, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(action)), seed);
}

}  // namespace tv::model
