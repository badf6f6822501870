#pragma once
// Bookmarks of media and project files as the project roads use them:
// resolve stored bytes to a location (and whether the bytes are stale) and
// make bytes for a location. The application fills it from the platform's
// bookmarks; a manager given none keeps stored URLs and makes no bookmarks.
// Any thread (implementations touch only the file system).

#include "model/Result.h"

#include <QByteArray>
#include <QUrl>

namespace tv::project {

class ProjectBookmarks {
public:
    struct Resolved {
        QUrl url;
        bool isStale = false;  // the bytes no longer name the file as it is
    };

    virtual ~ProjectBookmarks() = default;

    [[nodiscard]] virtual model::Result<Resolved> resolve(const QByteArray& bookmark) = 0;
    [[nodiscard]] virtual model::Result<QByteArray> create(const QUrl& url) = 0;
};

}  // namespace tv::project
