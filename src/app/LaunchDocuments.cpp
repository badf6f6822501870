/*
 * Sorts command-line arguments into documents to open and arguments to report. An argument
 * starting with "file:" is parsed as a URL; anything else is resolved against currentFolder and
 * cleaned. It counts as a document only as a local, existing file with a project or composition
 * suffix.
 */
#include "app/LaunchDocuments.h"

#include <QDir>
#include <QFileInfo>

namespace tv::app {

namespace {

bool hasSuffix(const QUrl& url, const char* suffix)
{
    // Non-local URLs never match. The comparison ignores case, so "Show.TSVQ" is a project, and
    // only the text after the last dot counts, so "a.tsvqc" is a composition, not a project.
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool LaunchDocuments::isProject(const QUrl& url) { return hasSuffix(url, "tsvq"); }

bool LaunchDocuments::isComposition(const QUrl& url) { return hasSuffix(url, "tsvqc"); }

LaunchDocuments LaunchDocuments::fromArguments(const QStringList& arguments, const QString& currentFolder)
{
    LaunchDocuments launch;
    for (const QString& argument : arguments) {
        const QUrl url = argument.startsWith(QLatin1String("file:"))
                             ? QUrl(argument)
                             : QUrl::fromLocalFile(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(argument)));
        // Empty arguments and paths naming folders are ignored. Duplicates are compared after
        // resolution, so "show.tsvq" and "./show.tsvq" open once.
        const bool document = !argument.isEmpty() && url.isValid() && (isProject(url) || isComposition(url))
                              && QFileInfo(url.toLocalFile()).isFile();
        if (!document)
            launch.ignored.append(argument);
        else if (!launch.documents.contains(url))
            launch.documents.append(url);
    }
    return launch;
}

}  // namespace tv::app
