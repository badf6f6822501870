#pragma once
// FileEvents: the changes inside one folder tree, from the kernel's inotify
// interface. Every folder under the root is watched (symbolic links are not
// followed); folders that appear later are added as they are announced.
// Unlike a plain file-system watcher, each event names the file and tells a
// write still in progress (created, modified) from a finished one (closed
// after writing, moved in).
//
// Made, used and destroyed on one thread, whose event loop delivers the
// events to the handler. Mounts that raise no events (network and FUSE file
// systems) simply deliver nothing; callers keep polling.

#include "model/Result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tv::platform {

class FileEvents {
public:
    enum class Change {
        created,      // a file or folder appeared (a file may still be written)
        modified,     // a file's content was written to
        closedWrite,  // a file open for writing was closed
        movedIn,      // a file or folder was moved into the tree, complete
        removed,      // deleted or moved out
        overflow,     // the kernel dropped events: rescan the tree
        rootGone,     // the root was deleted, moved or unmounted
        watchTableFull,  // the kernel's watch table refused a folder (once)
    };

    struct Event {
        Change change = Change::created;
        QString path;  // absolute; the root's path for overflow, rootGone and watchTableFull
        bool isDirectory = false;
    };
    // Called on the owning thread; it must not destroy this object (defer
    // that to a later turn of the loop).
    using Handler = std::function<void(const Event&)>;

    // Deepest folder level watched below the root.
    static constexpr int kMaxDepth = 64;

    // Watches `root` and the folders under it. Fails when the kernel offers no
    // inotify instance or the root cannot be watched (missing, not a folder).
    [[nodiscard]] static model::Result<std::unique_ptr<FileEvents>> open(const QString& root, Handler handler);
    ~FileEvents();

    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    [[nodiscard]] const QString& root() const { return root_; }
    // Folders watched now, the root included.
    [[nodiscard]] int watchedFolderCount() const { return static_cast<int>(folderByWatch_.size()); }

private:
    FileEvents(int fd, QString root, Handler handler);

    // Watches `folder` and, below `depth`, the folders inside it.
    bool addTree(const QString& folder, int depth);
    void readEvents();
    void deliver(Change change, const QString& path, bool isDirectory);

    int fd_ = -1;
    QString root_;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<int, QString> folderByWatch_;
    QHash<int, int> depthByWatch_;
    int rootWatch_ = -1;
    bool tableFullReported_ = false;
    bool rootGoneReported_ = false;
};

}  // namespace tv::platform
