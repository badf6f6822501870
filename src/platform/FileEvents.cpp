/*
 * Watches a folder tree through one non-blocking inotify descriptor, keeping the folder path and
 * depth of each watch so that kernel events become absolute paths. open() watches the root and
 * walks the existing folders with addTree; a socket notifier then calls readEvents, which drains
 * the descriptor, watches folders created or moved in, forgets watches the kernel drops, and hands
 * each change to deliver.
 */
#include "platform/FileEvents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace tv::platform {

namespace {

// IN_ONLYDIR makes a watch fail on anything but a folder, and IN_DONT_FOLLOW keeps a symbolic link
// from being watched as its target.
constexpr uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                               | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

model::Result<std::unique_ptr<FileEvents>> FileEvents::open(const QString& root, Handler handler)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return model::fail(QStringLiteral("The system offers no file events: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    std::unique_ptr<FileEvents> events(new FileEvents(fd, QDir::cleanPath(root), std::move(handler)));
    const QByteArray encoded = QFile::encodeName(events->root_);
    const int watch = inotify_add_watch(fd, encoded.constData(), kFolderMask);
    // Returning here destroys the object, whose destructor closes the descriptor.
    if (watch < 0)
        return model::fail(QStringLiteral("Cannot watch '%1': %2").arg(events->root_, QString::fromLocal8Bit(std::strerror(errno))));
    events->rootWatch_ = watch;
    events->folderByWatch_.insert(watch, events->root_);
    events->depthByWatch_.insert(watch, 0);
    // Folders already inside the root.
    QDirIterator it(events->root_, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext())
        events->addTree(it.next(), 1);
    // Made last, so nothing is read before the existing tree is watched; the raw capture holds
    // because the destructor resets the notifier first.
    events->notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(events->notifier_.get(), &QSocketNotifier::activated, [raw = events.get()] { raw->readEvents(); });
    return events;
}

FileEvents::FileEvents(int fd, QString root, Handler handler)
    : fd_(fd), root_(std::move(root)), handler_(std::move(handler))
{
}

FileEvents::~FileEvents()
{
    // Before the descriptor closes, so the notifier never watches a closed descriptor or calls
    // into a destroyed object.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);  // drops every watch
}

bool FileEvents::addTree(const QString& folder, int depth)
{
    // The root is depth 0 and its folders 1, so folders down to depth kMaxDepth are watched and
    // deeper ones are skipped without a report.
    if (depth > kMaxDepth)
        return true;
    const QByteArray encoded = QFile::encodeName(folder);
    const int watch = inotify_add_watch(fd_, encoded.constData(), kFolderMask);
    if (watch < 0) {
        if (errno == ENOSPC && !tableFullReported_) {
            tableFullReported_ = true;
            deliver(Change::watchTableFull, root_, true);
        }
        // A full table (ENOSPC) stops the whole walk, as every caller returns false in turn; any
        // other failure skips only this folder.
        return errno != ENOSPC;
    }
    folderByWatch_.insert(watch, folder);
    depthByWatch_.insert(watch, depth);
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        if (!addTree(it.next(), depth + 1))
            return false;
    }
    return true;
}

void FileEvents::readEvents()
{
    // Aligned for inotify_event; the kernel never splits an event across reads.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length <= 0)
            return;  // EAGAIN: drained; anything else ends this round too
        size_t offset = 0;
        const auto total = static_cast<size_t>(length);
        // Each record is the fixed header followed by event.len name bytes padded with nulls,
        // hence the strnlen.
        while (offset + sizeof(inotify_event) <= total) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            const size_t next = offset + sizeof(inotify_event) + event.len;
            if (next > total)
                break;  // a length past what was read: never trust it
            const char* name = buffer.data() + offset + sizeof(inotify_event);
            const QByteArray nameBytes(name, static_cast<qsizetype>(strnlen(name, event.len)));
            offset = next;

            // Checked before the watch lookup, as the kernel's overflow event belongs to no watch
            // of the tree.
            if (event.mask & IN_Q_OVERFLOW) {
                deliver(Change::overflow, root_, true);
                continue;
            }
            const auto folder = folderByWatch_.constFind(event.wd);
            if (folder == folderByWatch_.cend())
                continue;
            const bool isDirectory = (event.mask & IN_ISDIR) != 0;
            // The kernel has removed this watch, so both tables forget it; for the root, rootGone
            // is reported at most once, sharing its flag with the branch below.
            if (event.mask & IN_IGNORED) {
                const bool wasRoot = event.wd == rootWatch_;
                depthByWatch_.remove(event.wd);
                folderByWatch_.remove(event.wd);
                if (wasRoot && !rootGoneReported_) {
                    rootGoneReported_ = true;
                    deliver(Change::rootGone, root_, true);
                }
                continue;
            }
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                if (event.wd == rootWatch_ && !rootGoneReported_) {
                    rootGoneReported_ = true;
                    deliver(Change::rootGone, root_, true);
                }
                continue;
            }
            // Events about the watched folder itself carry no name; only named entries become path
            // events.
            if (nameBytes.isEmpty())
                continue;
            const QString path = *folder + u'/' + QFile::decodeName(nameBytes);
            // The first matching bit wins; a folder created or moved in has its subtree watched
            // before the handler hears of it.
            if (event.mask & IN_CREATE) {
                if (isDirectory)
                    addTree(path, depthByWatch_.value(event.wd) + 1);
                deliver(Change::created, path, isDirectory);
            } else if (event.mask & IN_MOVED_TO) {
                if (isDirectory)
                    addTree(path, depthByWatch_.value(event.wd) + 1);
                deliver(Change::movedIn, path, isDirectory);
            } else if (event.mask & IN_MODIFY) {
                deliver(Change::modified, path, isDirectory);
            } else if (event.mask & IN_CLOSE_WRITE) {
                deliver(Change::closedWrite, path, isDirectory);
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                deliver(Change::removed, path, isDirectory);
            }
        }
    }
}

void FileEvents::deliver(Change change, const QString& path, bool isDirectory)
{
    if (handler_)
        handler_(Event{change, path, isDirectory});
}

}  // namespace tv::platform
