#pragma once
// How the routing stores a point (a global keystone corner) in the user
// defaults: UTF-8 JSON data holding [x, y]. Reading also takes the older
// forms, {"x": ..., "y": ...} (or "X", "Y") and arrays whose elements are
// numbers or booleans, and says what it did in the messages the routing
// reports. A migrated value is not written back. Pure; any thread.

#include "model/Result.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tv::output {

struct StoredPointReading {
    QPointF point;
    // What to report, in order; empty when the data read as it should.
    QStringList messages;
};

// `data` is what the store holds under `key` (none when nothing).
[[nodiscard]] StoredPointReading readStoredPoint(const QString& key, const std::optional<QByteArray>& data,
                                                 QPointF fallback);

// [x, y] as compact JSON; non-finite coordinates fail with the message the
// routing reports ("[OutputRoutingManager] Error encoding <key> ...").
[[nodiscard]] model::Result<QByteArray> encodeStoredPoint(const QString& key, QPointF point);

// "(1.0, 0.5)": each coordinate with at least one decimal place.
[[nodiscard]] QString pointDescription(QPointF point);

}  // namespace tv::output
