#pragma once
// How the model's date fields are coded on the calling thread. Project
// documents hold seconds since 2001-01-01 UTC (a number); the crash-recovery
// snapshot holds ISO 8601 UTC text without fractions ("2024-05-01T18:22:05Z")
// for the same fields. A coder switches the mode for one encode or decode
// with ScopedDateMode; the default is seconds. Any thread: the mode belongs
// to the thread that sets it.

#include "model/JsonCoding.h"
#include "model/ReferenceDate.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QLatin1StringView>

#include <optional>

namespace tv::model::json {

enum class DateMode { referenceSeconds, iso8601 };

[[nodiscard]] DateMode currentDateMode();

class ScopedDateMode {
public:
    explicit ScopedDateMode(DateMode mode);
    ~ScopedDateMode();
    ScopedDateMode(const ScopedDateMode&) = delete;
    ScopedDateMode& operator=(const ScopedDateMode&) = delete;

private:
    DateMode previous_;
};

// One date in the current mode.
[[nodiscard]] Result<ReferenceDate> decodeDate(const QJsonValue& value);
[[nodiscard]] Result<QJsonValue> encodeDate(const ReferenceDate& date);

// An optional date key through a reader or writer, in the current mode.
[[nodiscard]] std::optional<ReferenceDate> readOptionalDate(ObjectReader& reader, QLatin1StringView key);
void writeOptionalDate(ObjectWriter& writer, QLatin1StringView key, const std::optional<ReferenceDate>& date);

}  // namespace tv::model::json
