/*
 * Keeps the date coding mode in a thread-local variable and routes every date through it.
 * ScopedDateMode saves the old mode on construction and restores it on destruction, so nested
 * scopes unwind in order and other threads never see the change. readOptionalDate and
 * writeOptionalDate wrap decodeDate and encodeDate for an object reader or writer; they record a
 * failure at the key instead of returning it.
 */
#include "model/DateCoding.h"

#include <QDateTime>

#include <cmath>

namespace tv::model::json {

namespace {
thread_local DateMode tDateMode = DateMode::referenceSeconds;
}  // namespace

DateMode currentDateMode() { return tDateMode; }

ScopedDateMode::ScopedDateMode(DateMode mode) : previous_(tDateMode) { tDateMode = mode; }

ScopedDateMode::~ScopedDateMode() { tDateMode = previous_; }

Result<ReferenceDate> decodeDate(const QJsonValue& value)
{
    // In seconds mode the plain ReferenceDate coding is used unchanged; the ISO branch below
    // accepts only strings.
    if (tDateMode == DateMode::referenceSeconds)
        return Coding<ReferenceDate>::decode(value);
    if (!value.isString())
        return typeMismatch("string", value);
    const QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!moment.isValid())
        return invalidValue(value.toString(), "ISO 8601 date");
    return ReferenceDate::fromDateTime(moment);
}

Result<QJsonValue> encodeDate(const ReferenceDate& date)
{
    if (tDateMode == DateMode::referenceSeconds)
        return Coding<ReferenceDate>::encode(date);
    if (!std::isfinite(date.secondsSinceReference))
        return nonFinite();
    // Whole seconds, rounded down: the text form carries no fractions.
    const double whole = std::floor(date.secondsSinceReference + ReferenceDate::kUnixOffsetSeconds);
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(whole), Qt::UTC);
    return QJsonValue(moment.toString(Qt::ISODate));
}

std::optional<ReferenceDate> readOptionalDate(ObjectReader& reader, QLatin1StringView key)
{
    // A reader that has already failed, or a missing key, gives no date and records nothing.
    if (!reader.ok() || !reader.has(key))
        return std::nullopt;
    Result<ReferenceDate> date = decodeDate(reader.raw(key));
    if (!date) {
        reader.failAt(key, date.failure());
        return std::nullopt;
    }
    return *date;
}

void writeOptionalDate(ObjectWriter& writer, QLatin1StringView key, const std::optional<ReferenceDate>& date)
{
    if (!date || !writer.ok())
        return;
    Result<QJsonValue> value = encodeDate(*date);
    if (!value) {
        writer.failAt(key, value.failure());
        return;
    }
    writer.putRaw(key, *value);
}

}  // namespace tv::model::json
