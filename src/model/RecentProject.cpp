#include "model/RecentProject.h"

#include <QFileInfo>
#include <QHashFunctions>

namespace tv::model {

RecentProject RecentProject::fromPath(const QString& path, std::optional<QByteArray> bookmark)
{
    // Only the last extension goes: "Show.v2.tsvq" is listed as "Show.v2".
    return RecentProject{path, QFileInfo(path).completeBaseName(), QUrl::fromLocalFile(path), std::move(bookmark)};
}

size_t qHash(const RecentProject& entry, size_t seed) noexcept { return qHash(entry.id, seed); }

}  // namespace tv::model
