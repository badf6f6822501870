#include "project/PlatformProjectBookmarks.h"

#include "platform/Bookmark.h"

namespace tv::project {

model::Result<ProjectBookmarks::Resolved> PlatformProjectBookmarks::resolve(const QByteArray& bookmark)
{
    auto resolved = platform::Bookmark::resolve(bookmark);
    if (!resolved)
        return resolved.failure();
    return Resolved{QUrl::fromLocalFile(resolved->path), resolved->isStale};
}

model::Result<QByteArray> PlatformProjectBookmarks::create(const QUrl& url)
{
    if (!url.isLocalFile())
        return model::fail(QStringLiteral("\"%1\" is not a local file.").arg(url.toString()));
    auto bytes = platform::Bookmark::create(url.toLocalFile(), platform::Bookmark::CreationOption::withSecurityScope);
    if (!bytes)
        return model::fail(QStringLiteral("The file \"%1\" could not be bookmarked.").arg(url.toLocalFile()));
    return *bytes;
}

}  // namespace tv::project
