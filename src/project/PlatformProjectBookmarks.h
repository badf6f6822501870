#pragma once
// Project bookmarks on the platform's bookmarks (path and file identity).
// Any thread.

#include "project/ProjectBookmarks.h"

namespace tv::project {

class PlatformProjectBookmarks final : public ProjectBookmarks {
public:
    model::Result<Resolved> resolve(const QByteArray& bookmark) override;
    model::Result<QByteArray> create(const QUrl& url) override;
};

}  // namespace tv::project
