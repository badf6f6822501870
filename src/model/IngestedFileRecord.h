#pragma once
// IngestedFileRecord: one file a watch folder has turned into a cue, kept so
// that the same unchanged file is never ingested twice. The records live in
// a map keyed by the record's own standardised path. Plain value, any thread.

#include "model/ReferenceDate.h"
#include "model/Result.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <cstddef>

namespace tv::model {

struct IngestedFileRecord {
    QString path;  // the standardised file-system path
    qint64 fileSize = 0;
    ReferenceDate modificationDate;
    ReferenceDate lastIngestedAt;

    friend bool operator==(const IngestedFileRecord&, const IngestedFileRecord&) = default;

    // True when a file of `size` bytes modified at `modified` is the one this
    // record describes: the same size and a date less than a second apart.
    [[nodiscard]] bool matches(qint64 size, const ReferenceDate& modified) const;

    // All four keys are required.
    [[nodiscard]] static Result<IngestedFileRecord> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

[[nodiscard]] size_t qHash(const IngestedFileRecord& record, size_t seed = 0) noexcept;

using IngestedFileRecords = QHash<QString, IngestedFileRecord>;

// The records as one JSON object whose member names are the paths; decoding
// fails as a whole on the first bad record, naming its key.
[[nodiscard]] Result<IngestedFileRecords> decodeIngestedFileRecords(const QJsonValue& value);
[[nodiscard]] Result<QJsonValue> encodeIngestedFileRecords(const IngestedFileRecords& records);

}  // namespace tv::model
