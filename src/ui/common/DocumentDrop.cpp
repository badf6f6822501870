/*
 * Sorts a drag's URLs by name into project or composition documents and everything else, for the
 * main window to open.
 */
#include "ui/common/DocumentDrop.h"

#include <QMimeData>

#include <algorithm>

namespace tv::ui {

bool carriesDocument(const QMimeData& data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
        return app::LaunchDocuments::isProject(url) || app::LaunchDocuments::isComposition(url);
    });
}

std::optional<app::LaunchDocuments> droppedDocuments(const QMimeData& data)
{
    if (!carriesDocument(data))
        return std::nullopt;
    app::LaunchDocuments dropped;
    for (const QUrl& url : data.urls()) {
        if (app::LaunchDocuments::isProject(url) || app::LaunchDocuments::isComposition(url)) {
            // A document URL repeated in the drop is kept once, in first-seen order; every other
            // URL goes to ignored, as a local path when local and otherwise as URL text, without
            // removing repeats.
            if (!dropped.documents.contains(url))
                dropped.documents.append(url);
        } else {
            dropped.ignored.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        }
    }
    return dropped;
}

}  // namespace tv::ui
