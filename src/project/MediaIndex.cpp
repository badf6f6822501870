#include "project/MediaIndex.h"

#include "model/SupportedMediaFormats.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace tv::project {

namespace {

namespace fs = std::filesystem;

bool isHiddenName(const fs::path& path)
{
    const fs::path name = path.filename();  // kept: native() refers into it
    return !name.native().empty() && name.native().front() == '.';
}

// The name without its last extension, as a file manager shows it: a name
// that is only an extension (".mov" never reaches here) keeps everything.
QString stemOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

QString lastMediaIndexComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The extensions the stem rule accepts for a cue of this kind; null when
// the rule never applies to it.
const QSet<QString>* stemExtensions(model::MediaType type)
{
    switch (type) {
    case model::MediaType::video:
        return &model::SupportedMediaFormats::videoExtensions();
    case model::MediaType::audio:
        return &model::SupportedMediaFormats::audioExtensions();
    case model::MediaType::image:
        return &model::SupportedMediaFormats::imageExtensions();
    default:
        return nullptr;
    }
}

// Path components with the root counted as one, as "/a/b" -> "/", "a", "b".
QStringList pathComponents(const QString& path)
{
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    return components;
}

// A path ends with ".../<name>" only when its file name is <name>, so the
// files sharing the missing file's stem hold every candidate, in walk
// order: the first of them that matches is the first of all files.
std::optional<QString> matchBySuffix(const MediaIndex& index, const QString& missingPath)
{
    const QStringList components = pathComponents(missingPath);
    if (components.size() < 2)
        return std::nullopt;
    const auto candidates = index.byStem.constFind(stemOf(components.last().toLower()));
    if (candidates == index.byStem.constEnd())
        return std::nullopt;
    for (const qsizetype count : {qsizetype{3}, qsizetype{2}}) {
        const QString suffix = components.mid(std::max<qsizetype>(0, components.size() - count))
                                   .join(QLatin1Char('/'))
                                   .toLower();
        for (const QString& path : *candidates) {
            if (path.endsWith(suffix, Qt::CaseInsensitive))
                return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> matchByStem(const MediaIndex& index, const QString& fileName, model::MediaType type)
{
    const QSet<QString>* extensions = stemExtensions(type);
    if (extensions == nullptr)
        return std::nullopt;
    const auto candidates = index.byStem.constFind(stemOf(fileName).toLower());
    if (candidates == index.byStem.constEnd())
        return std::nullopt;
    for (const QString& path : *candidates) {
        if (extensions->contains(extensionOf(lastMediaIndexComponent(path)).toLower()))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> lookup(const QHash<QString, QString>& table, const QString& key)
{
    const auto found = table.constFind(key);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> matchPath(const QUrl& missing, model::MediaType type, const MediaIndex& index)
{
    const QString fileName = missing.fileName(QUrl::FullyDecoded);
    if (auto found = lookup(index.byName, fileName.toLower()))
        return found;
    // Names saved with escapes in them ("Intro%20Clip.mov") match their
    // decoded form.
    const QString decoded = QUrl::fromPercentEncoding(fileName.toUtf8());
    if (auto found = lookup(index.byName, decoded.toLower()))
        return found;
    if (auto found = lookup(index.byNormalizedName, normalizedMediaName(fileName)))
        return found;
    if (auto found = matchBySuffix(index, missing.path(QUrl::FullyDecoded)))
        return found;
    return matchByStem(index, fileName, type);
}

}  // namespace

QString normalizedMediaName(const QString& fileName)
{
    QString name = fileName.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(fileName.toUtf8()).toLower()
                                                        : fileName.toLower();
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    return name.trimmed();
}

MediaIndex buildMediaIndex(const QString& folder)
{
    MediaIndex index;
    std::error_code error;
    fs::recursive_directory_iterator walk(QFile::encodeName(folder).toStdString(),
                                          fs::directory_options::skip_permission_denied, error);
    if (error)
        return index;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            break;
        const fs::directory_entry& entry = *walk;
        if (isHiddenName(entry.path())) {
            // A hidden folder's contents stay out too.
            std::error_code typeError;
            if (entry.is_directory(typeError))
                walk.disable_recursion_pending();
            continue;
        }
        // The walk's own entry type needs no further call for most entries;
        // links are resolved: to a folder (not entered) or to nothing are
        // skipped, to a file counts as that file.
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            const fs::file_status target = entry.status(typeError);
            if (typeError || !fs::exists(target) || fs::is_directory(target))
                continue;
        } else if (typeError || entry.is_directory(typeError)) {
            continue;
        }
        const QString path = QFile::decodeName(entry.path().native().c_str());
        const QString name = lastMediaIndexComponent(path);
        const QString lowerName = name.toLower();
        if (!index.byName.contains(lowerName))
            index.byName.insert(lowerName, path);
        QString normalized = normalizedMediaName(name);
        if (!index.byNormalizedName.contains(normalized))
            index.byNormalizedName.insert(std::move(normalized), path);
        index.byStem[stemOf(lowerName)].push_back(path);
        index.allFiles.push_back(path);
    }
    return index;
}

std::optional<QUrl> matchMissingFile(const QUrl& missing, model::MediaType mediaType, const MediaIndex& index)
{
    if (auto path = matchPath(missing, mediaType, index))
        return QUrl::fromLocalFile(*path);
    return std::nullopt;
}

}  // namespace tv::project
