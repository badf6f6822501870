#pragma once
// The documents a start names: `tessaro-vanta [FILE...]` with projects
// (.tsvq) and compositions (.tsvqc) as paths or file URLs, and the
// arguments that are neither, which the operator is told about. Pure
// apart from asking the file system whether a file exists; any thread.

#include <QList>
#include <QStringList>
#include <QUrl>

namespace tv::app {

struct LaunchDocuments {
    QList<QUrl> documents;  // existing project and composition files, each once, in order
    QStringList ignored;    // every other argument, as given

    [[nodiscard]] static LaunchDocuments fromArguments(const QStringList& arguments, const QString& currentFolder);
    [[nodiscard]] static bool isProject(const QUrl& url);
    [[nodiscard]] static bool isComposition(const QUrl& url);
};

}  // namespace tv::app
