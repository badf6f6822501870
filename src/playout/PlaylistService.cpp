/*
 * Converts project and composition documents between JSON bytes and model data, either on the
 * calling thread or on the global thread pool. The background paths wrap the synchronous coders in
 * runInBackground, which moves the input into the task and queues the result back to the main
 * thread. Both recent-document lists pass through readRecordList: loadRecent turns the records
 * into RecentProject values, and addRecent writes back the list with the new entry in front.
 * undoActionName compares two cues field group by field group to name an undo step.
 */
#include "playout/PlaylistService.h"

#include "model/CompositionProjectData.h"
#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "model/RecentProject.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <optional>
#include <utility>

namespace tv::playout {

namespace {

// Runs `work` on the shared pool and hands its result to `done` on the main
// thread, unless `receiver` has gone by then. The guard is read on the main
// thread only.
template <typename T, typename Work>
void runInBackground(QObject* receiver, Work work, PlaylistService::Completion<T> done)
{
    // The receiver is held as a QPointer so the task does not keep it alive. The completion is
    // posted to the application object, so it runs on the main thread, where the guard is checked
    // before done is called.
    QThreadPool::globalInstance()->start(
        [guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)]() mutable {
            model::Result<T> result = work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

model::Result<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The failure names the byte offset and Qt's error text.
    if (error.error != QJsonParseError::NoError)
        return model::fail(QStringLiteral("the document is not valid JSON at byte %1: %2")
                               .arg(error.offset)
                               .arg(error.errorString()));
    // Valid JSON whose top level is an array, such as "[1]", fails here.
    if (!document.isObject())
        return model::fail(QStringLiteral("the document's top level is not a JSON object"));
    return document.object();
}

// The path a recent entry is kept under: the local file path of a file URL.
QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

std::optional<QByteArray> bookmarkFromText(const QJsonValue& value)
{
    // A value that is not text, is not valid Base64 or decodes to nothing gives no bookmark. The
    // record itself is still used.
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

// The stored list, or none when it is absent or any element is not a record.
std::optional<QJsonArray> readRecordList(const platform::UserDefaults& defaults, const QString& key)
{
    const std::optional<QJsonArray> list = defaults.listValue(key);
    if (!list)
        return std::nullopt;
    // One element that is not an object discards the whole list rather than just that element.
    for (const QJsonValue& element : *list)
        if (!element.isObject())
            return std::nullopt;
    return list;
}

}  // namespace

PlaylistService::PlaylistService(platform::UserDefaults& defaults) : defaults_(defaults) {}

model::Result<QByteArray> PlaylistService::encodeProjectNow(const model::ProjectData& project)
{
    // The project is rebuilt with kCurrentVersion and every other part copied, so the encoded
    // bytes carry that version whatever `project` holds.
    const model::ProjectData stamped(model::ProjectData::kCurrentVersion, project.items(), project.canvasDisplays(),
                                     project.watchfolders(), project.stageCompositorTimeline(),
                                     project.stageCompositorState(), project.projectSettings(),
                                     project.externalControlSettings(), project.outputRoutingSettings());
    model::Result<QJsonObject> object = stamped.toJson();
    // A failure from toJson is passed on unchanged.
    if (!object)
        return object.failure();
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

model::Result<model::ProjectData> PlaylistService::decodeProjectNow(const QByteArray& bytes)
{
    const model::Result<QJsonObject> object = parseObject(bytes);
    if (!object)
        return object.failure();
    // Only JSON well-formedness and the object check happen here; fromJson judges the contents.
    return model::ProjectData::fromJson(*object);
}

model::Result<model::CompositionProjectData> PlaylistService::decodeCompositionNow(const QByteArray& bytes)
{
    const model::Result<QJsonObject> object = parseObject(bytes);
    if (!object)
        return object.failure();
    return model::CompositionProjectData::fromJson(*object);
}

void PlaylistService::encodeProject(model::ProjectData project, QObject* receiver, Completion<QByteArray> done)
{
    runInBackground<QByteArray>(
        receiver, [project = std::move(project)] { return encodeProjectNow(project); }, std::move(done));
}

void PlaylistService::decodeProject(QByteArray bytes, QObject* receiver, Completion<model::ProjectData> done)
{
    runInBackground<model::ProjectData>(
        receiver, [bytes = std::move(bytes)] { return decodeProjectNow(bytes); }, std::move(done));
}

void PlaylistService::decodeComposition(QByteArray bytes, QObject* receiver,
                                        Completion<model::CompositionProjectData> done)
{
    runInBackground<model::CompositionProjectData>(
        receiver, [bytes = std::move(bytes)] { return decodeCompositionNow(bytes); }, std::move(done));
}

std::vector<model::RecentProject> PlaylistService::loadRecentProjects() const
{
    return loadRecent(QString::fromLatin1(kRecentProjectsKey));
}

std::vector<model::RecentProject> PlaylistService::loadRecentCompositions() const
{
    return loadRecent(QString::fromLatin1(kRecentCompositionsKey));
}

model::Result<void> PlaylistService::addRecentProject(const QUrl& url)
{
    return addRecent(QString::fromLatin1(kRecentProjectsKey), url);
}

model::Result<void> PlaylistService::addRecentComposition(const QUrl& url)
{
    return addRecent(QString::fromLatin1(kRecentCompositionsKey), url);
}

std::vector<model::RecentProject> PlaylistService::loadRecent(const QString& key) const
{
    std::vector<model::RecentProject> entries;
    const std::optional<QJsonArray> list = readRecordList(defaults_, key);
    if (!list)
        return entries;
    for (const QJsonValue& element : *list) {
        const QJsonObject record = element.toObject();
        const QJsonValue path = record.value(QLatin1String(kPathKey));
        // A record whose path is missing or not text is skipped, and later records are still read.
        if (!path.isString())
            continue;
        entries.push_back(
            model::RecentProject::fromPath(path.toString(), bookmarkFromText(record.value(QLatin1String(kBookmarkKey)))));
    }
    return entries;
}

model::Result<void> PlaylistService::addRecent(const QString& key, const QUrl& url)
{
    const QString path = pathOf(url);
    // Access is started only for the time it takes to create the bookmark, and is stopped only if
    // starting it succeeded.
    const bool accessing = platform::Bookmark::startAccessingSecurityScopedResource(url);
    std::optional<QByteArray> bookmark =
        platform::Bookmark::create(path, platform::Bookmark::CreationOption::withSecurityScope);
    if (!bookmark)
        bookmark = platform::Bookmark::create(path);
    if (accessing)
        platform::Bookmark::stopAccessingSecurityScopedResource(url);

    QJsonArray kept;
    // Entries whose path is not text stay where they are.
    for (const QJsonValue& element : readRecordList(defaults_, key).value_or(QJsonArray())) {
        const QJsonValue stored = element.toObject().value(QLatin1String(kPathKey));
        if (!(stored.isString() && stored.toString() == path))
            kept.append(element);
    }
    QJsonObject entry{{QLatin1String(kPathKey), path}};
    if (bookmark)
        entry.insert(QLatin1String(kBookmarkKey), QString::fromLatin1(bookmark->toBase64()));
    kept.prepend(entry);
    // With 5 stored entries and a new path, the list grows to 6 and the last entry goes. If the
    // path was already stored, the list holds 4 plus the new one, and nothing is trimmed.
    while (kept.size() > kMaxRecentEntries)
        kept.removeLast();

    // The result of writing the defaults is the method's result.
    return defaults_.setList(key, kept);
}

QString PlaylistService::undoActionName(const model::PlaylistItem& before, const model::PlaylistItem& after)
{
    const model::PlaylistItem& o = before;
    const model::PlaylistItem& n = after;
    QStringList names;
    // Plain inequality throughout, floating-point fields included.
    if (o.name != n.name || o.cueID != n.cueID || o.comment != n.comment)
        names << QStringLiteral("Edit Cue Name");
    if (o.volume != n.volume)
        names << QStringLiteral("Edit Volume");
    if (o.isMuted != n.isMuted)
        names << (n.isMuted ? QStringLiteral("Mute Cue") : QStringLiteral("Unmute Cue"));
    if (o.playbackSpeed != n.playbackSpeed)
        names << QStringLiteral("Edit Playback Speed");
    if (o.inPoint != n.inPoint || o.outPoint != n.outPoint)
        names << QStringLiteral("Edit In/Out Points");
    if (o.fadeInDuration != n.fadeInDuration || o.fadeOutDuration != n.fadeOutDuration)
        names << QStringLiteral("Edit Fade Duration");
    if (o.isLooping != n.isLooping)
        names << QStringLiteral("Edit Looping");
    if (o.isLinked != n.isLinked || o.isLinkedUp != n.isLinkedUp || o.isLinkedToFirst != n.isLinkedToFirst ||
        o.delayDuration != n.delayDuration || o.jumpTargetID != n.jumpTargetID ||
        o.pauseAtBeginning != n.pauseAtBeginning || o.holdLastFrame != n.holdLastFrame)
        names << QStringLiteral("Edit Link Settings");
    if (o.eqBands != n.eqBands)
        names << QStringLiteral("Edit Audio EQ");
    if (o.brightness != n.brightness || o.contrast != n.contrast || o.saturation != n.saturation ||
        o.videoGravity != n.videoGravity || o.customScaleX != n.customScaleX || o.customScaleY != n.customScaleY)
        names << QStringLiteral("Edit Video Adjustments");
    if (o.cueColor != n.cueColor)
        names << QStringLiteral("Edit Cue Color");
    if (o.targetOutputIndex != n.targetOutputIndex)
        names << QStringLiteral("Edit Target Output");
    if (names.isEmpty())
        return QStringLiteral("Edit Cue");
    // One name is returned as it is. Two or more collapse into the general name.
    return names.size() == 1 ? names.front() : QStringLiteral("Edit Cue Properties");
}

}  // namespace tv::playout
