#pragma once
// A moment stored in documents as seconds since 2001-01-01 00:00:00 UTC (a
// double), kept as that double so a decoded document encodes back exactly.

#include <QDateTime>

#include <compare>

namespace tv::model {

struct ReferenceDate {
    // 2001-01-01T00:00:00Z in seconds since the Unix epoch.
    static constexpr double kUnixOffsetSeconds = 978307200.0;

    double secondsSinceReference = 0.0;

    [[nodiscard]] static ReferenceDate fromDateTime(const QDateTime& moment)
    {
        return {static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0 - kUnixOffsetSeconds};
    }
    [[nodiscard]] static ReferenceDate now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }
    [[nodiscard]] QDateTime toDateTime() const
    {
        return QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>((secondsSinceReference + kUnixOffsetSeconds) * 1000.0), Qt::UTC);
    }

    friend bool operator==(const ReferenceDate&, const ReferenceDate&) = default;
    friend auto operator<=>(const ReferenceDate&, const ReferenceDate&) = default;
};

}  // namespace tv::model
