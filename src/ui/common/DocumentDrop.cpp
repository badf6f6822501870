#include "ui/common/DocumentDrop.h"

#include <QDir>
#include <QMimeData>

namespace tv::ui {

std::optional<app::LaunchDocuments> droppedDocuments(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    QStringList names;
    bool anyDocument = false;
    for (const QUrl& url : data.urls()) {
        anyDocument = anyDocument || app::LaunchDocuments::isProject(url) || app::LaunchDocuments::isComposition(url);
        names << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    if (!anyDocument)
        return std::nullopt;
    return app::LaunchDocuments::fromArguments(names, QDir::currentPath());
}

}  // namespace tv::ui
