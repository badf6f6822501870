#pragma once
// RecentProject: one entry of the recent-project or recent-composition list.
// An entry is identified by its path (`id`): equality and hashing look at
// `id` alone, so a set keeps one entry per path whatever its bookmark.
// Plain value, any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <optional>

namespace tv::model {

struct RecentProject {
    QString id;    // the document's file-system path
    QString name;  // file name without its extension, for display
    QUrl url;      // file URL of the path
    std::optional<QByteArray> bookmark;

    // An entry for a stored path and its optional bookmark.
    [[nodiscard]] static RecentProject fromPath(const QString& path, std::optional<QByteArray> bookmark = std::nullopt);

    friend bool operator==(const RecentProject& a, const RecentProject& b) { return a.id == b.id; }
};

[[nodiscard]] size_t qHash(const RecentProject& entry, size_t seed = 0) noexcept;

}  // namespace tv::model

template <>
struct std::hash<tv::model::RecentProject> {
    size_t operator()(const tv::model::RecentProject& entry) const noexcept { return tv::model::qHash(entry); }
};
