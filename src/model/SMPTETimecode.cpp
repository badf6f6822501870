/*
 * Backs the timecode value with a table of frames per second and largest frame number for each
 * rate, looked up by the enum's position. Text, seconds, parsing and JSON coding are built on that
 * table. parse clamps each field into its range, while fromJson keeps decoded numbers as they are.
 * JSON goes through the shared object reader and writer, and a rate is coded as its
 * frames-per-second number, which must match exactly on decode.
 */
#include "model/SMPTETimecode.h"

#include "model/StrictInteger.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace tv::model {

namespace {

struct RateInfo {
    double fps;
    qint64 largestFrame;
};

// The entries follow the enum's order, since infoSMPTETimecode indexes by the enum value. The
// largest frame is one below the rounded-up rate, so 29.97 allows frames 0...29.
constexpr std::array<RateInfo, kAllLTCFrameRates.size()> kRateInfo = {{
    {24.0, 23},
    {25.0, 24},
    {29.97, 29},
    {30.0, 29},
}};

constexpr qint64 kLargestHour = 23;
constexpr qint64 kLargestMinute = 59;
constexpr qint64 kLargestSecond = 59;
constexpr qsizetype kTimecodeFields = 4;

constexpr QLatin1StringView kHoursKey("hours");
constexpr QLatin1StringView kMinutesKey("minutes");
constexpr QLatin1StringView kSecondsKey("seconds");
constexpr QLatin1StringView kFramesKey("frames");
constexpr QLatin1StringView kSMPTETimecodeFrameRateKey("frameRate");

const RateInfo& infoSMPTETimecode(LTCFrameRate rate) { return kRateInfo[static_cast<size_t>(rate)]; }

// Whole seconds of h:m:s. Decoded values are not range-limited, so a sum
// beyond 64 bits is taken in floating point rather than overflowing.
double wholeSeconds(qint64 h, qint64 m, qint64 s)
{
    qint64 hs = 0;
    qint64 ms = 0;
    qint64 sum = 0;
    // Each step checks for overflow. Only when every product and sum fits is the exact integer sum
    // used; otherwise all three terms are added in floating point.
    if (!__builtin_mul_overflow(h, qint64{3600}, &hs) && !__builtin_mul_overflow(m, qint64{60}, &ms)
        && !__builtin_add_overflow(hs, ms, &sum) && !__builtin_add_overflow(sum, s, &sum))
        return static_cast<double>(sum);
    return static_cast<double>(h) * 3600.0 + static_cast<double>(m) * 60.0 + static_cast<double>(s);
}

}  // namespace

double framesPerSecond(LTCFrameRate rate) { return infoSMPTETimecode(rate).fps; }

qint64 largestFrameNumber(LTCFrameRate rate) { return infoSMPTETimecode(rate).largestFrame; }

std::optional<LTCFrameRate> ltcFrameRateFromFps(double fps)
{
    for (LTCFrameRate rate : kAllLTCFrameRates) {
        // Equality is exact, so only a double that is one of the four table values maps to a rate.
        if (framesPerSecond(rate) == fps)
            return rate;
    }
    return std::nullopt;
}

QString SMPTETimecode::text() const
{
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(seconds),
                             static_cast<long long>(frames));
}

double SMPTETimecode::totalSeconds() const
{
    // Frames become a fraction of a second at the stored rate: 00:00:01:12 at 25 fps gives 1 +
    // 12/25 = 1.48.
    return wholeSeconds(hours, minutes, seconds) + static_cast<double>(frames) / framesPerSecond(frameRate);
}

std::optional<SMPTETimecode> SMPTETimecode::parse(QStringView text, LTCFrameRate rate)
{
    std::vector<qint64> numbers;
    // Empty pieces are skipped and pieces that are not integers are dropped silently, so
    // "01::02:03:04" and "1:2:x:3:4" both yield four numbers.
    for (const QStringView piece : text.split(u':', Qt::SkipEmptyParts)) {
        if (const auto value = parseStrictInteger(piece))
            numbers.push_back(*value);
    }
    if (numbers.size() != kTimecodeFields)
        return std::nullopt;
    // Out-of-range fields are clamped rather than refused: 25:61:10:30 at 25 fps becomes
    // 23:59:10:24.
    return SMPTETimecode{std::clamp<qint64>(numbers[0], 0, kLargestHour),
                         std::clamp<qint64>(numbers[1], 0, kLargestMinute),
                         std::clamp<qint64>(numbers[2], 0, kLargestSecond),
                         std::clamp<qint64>(numbers[3], 0, largestFrameNumber(rate)), rate};
}

Result<SMPTETimecode> SMPTETimecode::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    SMPTETimecode timecode;
    timecode.hours = reader.required<qint64>(kHoursKey);
    timecode.minutes = reader.required<qint64>(kMinutesKey);
    timecode.seconds = reader.required<qint64>(kSecondsKey);
    timecode.frames = reader.required<qint64>(kFramesKey);
    timecode.frameRate = reader.required<LTCFrameRate>(kSMPTETimecodeFrameRateKey);
    // The reader has already read all five keys before this check, and the failure it reports
    // carries the path of the key that failed.
    if (!reader.ok())
        return reader.failure();
    return timecode;
}

Result<QJsonValue> SMPTETimecode::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kHoursKey, hours);
    writer.put(kMinutesKey, minutes);
    writer.put(kSecondsKey, seconds);
    writer.put(kFramesKey, frames);
    writer.put(kSMPTETimecodeFrameRateKey, frameRate);
    return writer.finish();
}

}  // namespace tv::model

namespace tv::model::json {

Result<LTCFrameRate> Coding<LTCFrameRate>::decode(const QJsonValue& v)
{
    if (!v.isDouble())
        return typeMismatch("number", v);
    if (const auto rate = ltcFrameRateFromFps(v.toDouble()))
        return *rate;
    // The rejected number is written with 17 significant digits, so a near miss such as 29.970001
    // shows its full value in the message.
    return fail(QStringLiteral("%1 is not a valid LTCFrameRate").arg(v.toDouble(), 0, 'g', 17));
}

}  // namespace tv::model::json
