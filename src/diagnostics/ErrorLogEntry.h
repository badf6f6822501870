#pragma once
// One diagnostic entry: immutable once made. Entries are identified by their
// id; two entries are equal when id and time stamp are equal.

#include "diagnostics/ErrorSeverity.h"
#include "diagnostics/KnownErrorCategory.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tv::diagnostics {

struct ErrorLogEntry {
    QUuid id;
    QDateTime timestamp;  // UTC, the moment the entry was made
    ErrorSeverity severity = ErrorSeverity::info;
    KnownErrorCategory category = KnownErrorCategory::general;
    QString title;
    QString message;
    std::optional<QString> actionTitle;
    // The quick fix; runs on the main thread when the user presses the action.
    std::function<void()> actionHandler;

    // A new entry stamped now with a fresh id.
    [[nodiscard]] static ErrorLogEntry make(ErrorSeverity severity, KnownErrorCategory category, QString title,
                                            QString message, std::optional<QString> actionTitle = std::nullopt,
                                            std::function<void()> actionHandler = {})
    {
        return ErrorLogEntry{QUuid::createUuid(),       QDateTime::currentDateTimeUtc(), severity,
                             category,                  std::move(title),                std::move(message),
                             std::move(actionTitle),    std::move(actionHandler)};
    }

    friend bool operator==(const ErrorLogEntry& a, const ErrorLogEntry& b)
    {
        return a.id == b.id && a.timestamp == b.timestamp;
    }
};

}  // namespace tv::diagnostics
