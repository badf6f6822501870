/*
 * Reads and writes the records that mark watch-folder files as already ingested, one record at a
 * time or as a whole path-keyed map. Both directions go through the shared ObjectReader and
 * ObjectWriter, so the first bad key or record stops the work and is named in the failure. matches
 * compares a file found on disk against a stored record, and qHash lets records sit in Qt hashed
 * containers next to the defaulted operator==.
 */
#include "model/IngestedFileRecord.h"

#include "model/DateCoding.h"
#include "model/JsonCoding.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <cmath>

namespace tv::model {

namespace {

constexpr QLatin1StringView kPath("path");
constexpr QLatin1StringView kFileSize("fileSize");
constexpr QLatin1StringView kModificationDate("modificationDate");
constexpr QLatin1StringView kLastIngestedAt("lastIngestedAt");

}  // namespace

bool IngestedFileRecord::matches(qint64 size, const ReferenceDate& modified) const
{
    // Sizes must be equal, and dates must be strictly under one second apart: 100.4 against 100.9
    // is 0.5 apart and matches, while 100.0 against 101.0 is exactly 1.0 apart and does not.
    return fileSize == size
        && std::abs(modificationDate.secondsSinceReference - modified.secondsSinceReference) < 1.0;
}

Result<IngestedFileRecord> IngestedFileRecord::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    IngestedFileRecord record;
    record.path = reader.required<QString>(kPath);
    record.fileSize = reader.required<qint64>(kFileSize);
    record.modificationDate = reader.required<ReferenceDate>(kModificationDate);
    record.lastIngestedAt = reader.required<ReferenceDate>(kLastIngestedAt);
    if (!reader.ok())
        return reader.failure();
    return record;
}

Result<QJsonValue> IngestedFileRecord::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kPath, path);
    writer.put(kFileSize, fileSize);
    writer.put(kModificationDate, modificationDate);
    writer.put(kLastIngestedAt, lastIngestedAt);
    return writer.finish();
}

size_t qHash(const IngestedFileRecord& record, size_t seed) noexcept
{
    // -0.0 and 0.0 compare equal under the defaulted operator==, so both are hashed as 0.0 to keep
    // the hashes of equal records equal.
    const auto zeroSigned = [](double value) { return value == 0.0 ? 0.0 : value; };
    return qHashMulti(seed, record.path, record.fileSize, zeroSigned(record.modificationDate.secondsSinceReference),
                      zeroSigned(record.lastIngestedAt.secondsSinceReference));
}

Result<IngestedFileRecords> decodeIngestedFileRecords(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    IngestedFileRecords records;
    records.reserve(object->size());
    for (auto it = object->begin(); it != object->end(); ++it) {
        auto record = IngestedFileRecord::fromJson(it.value());
        // The failure is wrapped with the member name, and that same key, not the record's own
        // path field, is where the record is stored in the map.
        if (!record)
            return record.failure().under(it.key());
        records.insert(it.key(), std::move(*record));
    }
    return records;
}

Result<QJsonValue> encodeIngestedFileRecords(const IngestedFileRecords& records)
{
    QJsonObject object;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        auto encoded = it->toJson();
        // An encoding failure, such as a non-finite date, is reported under the record's map key.
        if (!encoded)
            return encoded.failure().under(it.key());
        object.insert(it.key(), *encoded);
    }
    return QJsonValue(object);
}

}  // namespace tv::model
