// libFuzzer target: arbitrary text as a typed timecode ("hh:mm:ss:ff") at
// every frame rate, and as the JSON of a stored timecode (cue triggers keep
// one). A parsed timecode stays within its clamped ranges and reads back
// from its own text; a decoded one writes and reads back unchanged.

#include "model/SMPTETimecode.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using tv::model::LTCFrameRate;
using tv::model::SMPTETimecode;

// Prints the failed rule with the input text and aborts, so libFuzzer keeps this input as a crash.
[[noreturn]] void finding(const char* what, const QString& text)
{
    std::fprintf(stderr, "timecode: %s: \"%s\"\n", what, qUtf8Printable(text));
    std::abort();
}

// Shared by typed and stored timecodes: a value must be neither below itself nor outside its own
// <= and >=, and its position must not be infinite or NaN.
void checkOrdering(const SMPTETimecode& timecode, const QString& text)
{
    if (timecode < timecode || !(timecode <= timecode) || !(timecode >= timecode))
        finding("a timecode is ordered against itself", text);
    if (!std::isfinite(timecode.totalSeconds()))
        finding("a position that is not a finite number of seconds", text);
}

void checkParsed(const SMPTETimecode& timecode, LTCFrameRate rate, const QString& text)
{
    if (timecode.frameRate != rate)
        finding("the parsed rate is not the requested one", text);
    // Hours, minutes and seconds are bounded as on a 24-hour clock; the frame bound depends on the
    // rate.
    if (timecode.hours < 0 || timecode.hours > 23 || timecode.minutes < 0 || timecode.minutes > 59
        || timecode.seconds < 0 || timecode.seconds > 59 || timecode.frames < 0
        || timecode.frames > tv::model::largestFrameNumber(rate))
        finding("a parsed field outside its clamped range", text);
    // Re-parsing at the same rate must give an equal value, so text() and parse must agree on
    // every field.
    const auto again = SMPTETimecode::parse(timecode.text(), rate);
    if (!again || !(*again == timecode))
        finding("the text of a parsed timecode does not read back", text);
    const double seconds = timecode.totalSeconds();
    // The negated comparison also rejects NaN, which a plain seconds < 0.0 would let through.
    if (!(seconds >= 0.0) || seconds >= 24.0 * 3600.0)
        finding("a parsed position outside one day", text);
    checkOrdering(timecode, text);
}

// Bytes that are not a JSON object, or that fromJson refuses, end the check quietly; only accepted
// values must survive a save and load.
void checkStored(const QByteArray& bytes, const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const auto decoded = SMPTETimecode::fromJson(document.object());
    if (!decoded)
        return;
    checkOrdering(*decoded, text);
    (void)decoded->text();
    const auto encoded = decoded->toJson();
    if (!encoded)
        finding("a decoded timecode cannot be written", text);
    // Goes through compact text, as a saved file would, before decoding again.
    const QByteArray written = QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact);
    const auto again = SMPTETimecode::fromJson(QJsonDocument::fromJson(written).object());
    if (!again || !(*again == *decoded))
        finding("a stored timecode changes through a save and load", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    // The same text is parsed at each rate on its own, and a refusal at one rate is not a finding.
    for (const LTCFrameRate rate : tv::model::kAllLTCFrameRates) {
        if (const auto timecode = SMPTETimecode::parse(text, rate))
            checkParsed(*timecode, rate, text);
    }
    // Takes the raw bytes rather than the decoded text, so bytes that are not valid UTF-8 still
    // reach the JSON parser unchanged.
    checkStored(bytes, text);
    return 0;
}
