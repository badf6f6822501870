#pragma once
// PlaylistService: the project document to and from bytes, the reading of
// composition documents, the two recent-document lists in the user
// defaults, and the naming of cue edits in the undo history.
//
// Threads: encodeProject, decodeProject and decodeComposition are called on
// the main thread, do their work on QThreadPool::globalInstance() with their
// input taken by value, and hand the result back on the main thread by a
// queued call, dropped when the receiver is gone by then. The recent lists
// are main thread only. undoActionName is a pure function (any thread).
//
// A recent list is stored as a list of records, newest first, at most
// kMaxRecentEntries, each {"path": text, "bookmark": Base64 text}. The
// defaults store keeps kinds at the top level only, so the bookmark bytes
// are Base64 text inside the record; text that is not Base64 reads as no
// bookmark.

#include "model/Result.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QObject;
class QUrl;

namespace tv::model {
class ProjectData;
struct CompositionProjectData;
struct PlaylistItem;
struct RecentProject;
}  // namespace tv::model
namespace tv::platform {
class UserDefaults;
}

namespace tv::playout {

class PlaylistService {
public:
    static constexpr const char* kRecentProjectsKey = "recentProjectsList";
    static constexpr const char* kRecentCompositionsKey = "recentCompositionsList";
    static constexpr const char* kPathKey = "path";
    static constexpr const char* kBookmarkKey = "bookmark";
    static constexpr int kMaxRecentEntries = 5;

    template <typename T>
    using Completion = std::function<void(model::Result<T>)>;

    // `defaults` holds the recent lists and must outlive the service.
    explicit PlaylistService(platform::UserDefaults& defaults);

    // ---- document coding (called on the main thread) ----
    // The compact JSON of `project` with version 1 whatever version it
    // carries; an encoding failure (a non-finite number, ...) unchanged.
    static void encodeProject(model::ProjectData project, QObject* receiver, Completion<QByteArray> done);
    // The project in the bytes, or the decoder's failure; the version is not
    // looked at.
    static void decodeProject(QByteArray bytes, QObject* receiver, Completion<model::ProjectData> done);
    static void decodeComposition(QByteArray bytes, QObject* receiver,
                                  Completion<model::CompositionProjectData> done);

    // The same codings, synchronously, on the calling thread.
    [[nodiscard]] static model::Result<QByteArray> encodeProjectNow(const model::ProjectData& project);
    [[nodiscard]] static model::Result<model::ProjectData> decodeProjectNow(const QByteArray& bytes);
    [[nodiscard]] static model::Result<model::CompositionProjectData> decodeCompositionNow(const QByteArray& bytes);

    // ---- recent documents (main thread) ----
    // Newest first. A stored list with any element that is not a record
    // reads as empty; a record without a text path is skipped.
    [[nodiscard]] std::vector<model::RecentProject> loadRecentProjects() const;
    [[nodiscard]] std::vector<model::RecentProject> loadRecentCompositions() const;
    // Puts the document at the front with a fresh bookmark (none when none
    // can be made), removes older entries of the same path and keeps the
    // newest five. Fails when the list cannot be written; the caller says so.
    [[nodiscard]] model::Result<void> addRecentProject(const QUrl& url);
    [[nodiscard]] model::Result<void> addRecentComposition(const QUrl& url);

    // ---- undo names ----
    // The undo step's name for the change from `before` to `after`: the
    // name of the one group of fields that differs, "Edit Cue Properties"
    // when several differ, "Edit Cue" when none of the named groups does
    // (fields outside the groups, such as the media location, the
    // parametric equaliser or the routing, do not count).
    [[nodiscard]] static QString undoActionName(const model::PlaylistItem& before, const model::PlaylistItem& after);

private:
    [[nodiscard]] std::vector<model::RecentProject> loadRecent(const QString& key) const;
    [[nodiscard]] model::Result<void> addRecent(const QString& key, const QUrl& url);

    platform::UserDefaults& defaults_;
};

}  // namespace tv::playout
