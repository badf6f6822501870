/*
 * Holds the Files tab's state on the main thread and sends every folder change through one path.
 * The constructor's restore, navigate, navigateUp, chooseFolder and refresh all call request.
 * Request numbers the call, raises the loading flag and queues a scan on the model's serial queue.
 * The scan resolves the target, lists it with the lookups copied at request time, and posts an
 * Answer back to the application object. There apply runs only if the model still exists; it
 * records history, stores the folder and publishes the items, while category, search and
 * favourites narrow them only when filteredItems is asked.
 */
#include "ui/compositor/browser/FileBrowserViewModel.h"

#include "platform/MainThread.h"
#include "platform/PoolSerialQueue.h"
#include "platform/UserDefaults.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

namespace tv::ui {

using namespace Qt::StringLiterals;

// What a scan hands to apply. changesNothing marks a navigation target that was no folder; its
// listing then stays empty, and apply keeps the folder and items as they were.
struct FileBrowserViewModel::Answer {
    bool changesNothing = false;
    MediaDirectoryListing listing;
};

namespace {

// Returns the first standard path of a location, cleaned, or empty when there is none, when it is
// the home folder itself, or when it is not an existing directory. quickLocations and
// defaultFolder both read empty as "skip".
QString existingUserFolder(QStandardPaths::StandardLocation location)
{
    const QStringList paths = QStandardPaths::standardLocations(location);
    if (paths.isEmpty())
        return {};
    const QString path = QDir::cleanPath(paths.front());
    // Both sides are cleaned, so "/home/u/" and "/home/u" compare equal and such a location is
    // dropped like a missing one.
    if (path == QDir::cleanPath(QDir::homePath()) || !QFileInfo(path).isDir())
        return {};
    return path;
}

}  // namespace

FileBrowserViewModel::FileBrowserViewModel(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      favorites_(options_.favorites ? options_.favorites : &MediaBrowserFavoritesManager::shared()),
      scans_(std::make_unique<platform::PoolSerialQueue>(
          options_.scanThread ? *options_.scanThread : platform::PoolSerialQueue::fileWorkPool()))
{
    platform::requireMainThread("FileBrowserViewModel");
    // The loader defaults go in only when both lookups are empty; a caller that sets just one
    // keeps the other empty. The lambdas capture nothing, so every scan can copy them freely.
    if (!options_.lookups.cachedThumbnail && !options_.lookups.cachedDuration) {
        options_.lookups.cachedThumbnail = [](const QUrl& file) {
            return MediaThumbnailLoader::shared().cachedPreview(file).thumbnail.value_or(QImage());
        };
        options_.lookups.cachedDuration = [](const QUrl& file) {
            return MediaThumbnailLoader::shared().cachedDuration(file);
        };
    }
    // The fallback runs on the scan thread during a restore, where defaultFolder's directory
    // checks cannot stall the interface.
    if (!options_.fallbackFolder)
        options_.fallbackFolder = &FileBrowserViewModel::defaultFolder;
    // Favourites change only what filteredItems returns, and only under the favorites category, so
    // itemsChanged is reused to make views filter again.
    connect(favorites_, &MediaBrowserFavoritesManager::favoritePathsChanged, this, [this] {
        if (selectedCategory_ == MediaCategoryFilter::favorites)
            Q_EMIT itemsChanged();
    });
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    // The stored folder, or empty when none, takes the same path as any navigation. Until its
    // answer arrives, currentDirectoryURL_ is empty and isLoading is true.
    request(Move::restore, defaults.stringValue(QString::fromLatin1(kLastDirectoryKey)).value_or(QString()));
}

FileBrowserViewModel::~FileBrowserViewModel()
{
    // Never waits (the queue's own destruction does not either): a scan in
    // flight finishes on the pool and answers no one.
    scans_->close();
}

void FileBrowserViewModel::setSearchQuery(const QString& query)
{
    // Neither setter rescans: they change only what filteredItems computes, and they emit only on
    // a real change.
    if (query == searchQuery_)
        return;
    searchQuery_ = query;
    Q_EMIT searchQueryChanged();
}

void FileBrowserViewModel::setSelectedCategory(MediaCategoryFilter category)
{
    if (category == selectedCategory_)
        return;
    selectedCategory_ = category;
    Q_EMIT selectedCategoryChanged();
}

std::vector<MediaBrowserItem> FileBrowserViewModel::filteredItems() const
{
    // Recomputed and copied at every call, against the favourite paths as they are at that moment.
    return filterMediaItems(items_, selectedCategory_, searchQuery_, favorites_->favoritePaths());
}

void FileBrowserViewModel::navigate(const QUrl& folder)
{
    platform::requireMainThread("navigate");
    // Non-file URLs are ignored.
    if (!folder.isLocalFile())
        return;
    const QString path = QDir::cleanPath(folder.toLocalFile());
    // The comparison is on cleaned paths: "/a/b/" equals "/a/b". A link that leads to the current
    // folder differs here and is still scanned; apply then adds no history because the answered
    // folder matches the current one.
    if (path == QDir::cleanPath(currentDirectoryURL_.toLocalFile()))
        return;
    request(Move::navigate, path);
}

void FileBrowserViewModel::navigateUp()
{
    platform::requireMainThread("navigateUp");
    const QString current = QDir::cleanPath(currentDirectoryURL_.toLocalFile());
    QDir parent(current);
    // Nothing happens before the first folder is known, when the parent cannot be entered, or at a
    // root whose parent is itself. For example, "/media/clips" requests "/media".
    if (current.isEmpty() || !parent.cdUp() || QDir::cleanPath(parent.absolutePath()) == current)
        return;
    request(Move::up, QDir::cleanPath(parent.absolutePath()));
}

void FileBrowserViewModel::chooseFolder(QWidget* parent)
{
    platform::requireMainThread("chooseFolder");
    const QString start = currentDirectoryURL_.toLocalFile();
    QString chosen;
    // An injected askForFolder replaces the dialog. An empty answer means the user cancelled.
    if (options_.askForFolder) {
        chosen = options_.askForFolder(parent, start);
    } else {
        chosen = QFileDialog::getExistingDirectory(parent,
                                                   u"Choose a folder to browse media files for Stage Compositor"_s,
                                                   start, QFileDialog::ShowDirsOnly);
    }
    if (!chosen.isEmpty())
        navigate(QUrl::fromLocalFile(chosen));
}

void FileBrowserViewModel::refresh()
{
    platform::requireMainThread("refresh");
    // The current path goes to the scan unchecked, because refresh skips the directory test and
    // link resolution. A folder that vanished is therefore still handed to scanMediaDirectory, and
    // its listing replaces the items.
    request(Move::refresh, currentDirectoryURL_.toLocalFile());
}

void FileBrowserViewModel::request(Move move, const QString& path)
{
    // Each call gets a number above every earlier one; apply clears the loading flag only for the
    // number still newest.
    const quint64 generation = ++generation_;
    setIsLoading(true);
    QPointer<FileBrowserViewModel> self(this);
    // The lookups and fallback are copied into the task, so the pool thread never reads options_.
    // The QPointer is only ever read back on the main thread.
    scans_->async([self, generation, move, path, lookups = options_.lookups, fallback = options_.fallbackFolder] {
        Answer answer;
        QString folder = path;
        if (move == Move::restore) {
            // A stored path that is gone or a file counts as missing.
            if (folder.isEmpty() || !QFileInfo(folder).isDir())
                folder = fallback();
        } else if (move != Move::refresh) {
            // Through links to where they lead: a link loop walked by
            // double-clicks keeps a short path instead of growing one
            // until the system refuses it.
            const QFileInfo target(folder);
            // A target that is missing or is a file marks the answer changesNothing, and no
            // listing is made.
            if (target.isDir())
                folder = target.canonicalFilePath();
            else
                answer.changesNothing = true;
        }
        if (!answer.changesNothing)
            answer.listing = scanMediaDirectory(folder, lookups);
        // Posting to the application object runs the lambda on its thread through the event loop,
        // after the scan has finished.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;  // the program is ending
        QMetaObject::invokeMethod(
            application,
            [self, generation, move, answer = std::move(answer)]() mutable {
                if (self)
                    self->apply(generation, move, std::move(answer));
            },
            Qt::QueuedConnection);
    });
}

void FileBrowserViewModel::apply(quint64 generation, Move move, Answer answer)
{
    // One scan thread answers in order: a request's answer arrives before
    // those of every later one, which replace what it showed.
    const bool current = generation == generation_;
    // A changesNothing answer keeps the folder, history and items. A stale one keeps the loading
    // flag too, since a newer scan is still running.
    if (answer.changesNothing) {
        if (current)
            setIsLoading(false);
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(answer.listing.folderPath);
    // Only navigate adds history; up, refresh and restore do not. At /a, navigating to /b pushes
    // /a, while going up from /b pushes nothing.
    if (move == Move::navigate && folder != currentDirectoryURL_) {
        directoryHistory_.push_back(currentDirectoryURL_);
        // The history is capped at kHistoryLimit: a 101st entry drops the oldest from the front.
        if (static_cast<qsizetype>(directoryHistory_.size()) > kHistoryLimit)
            directoryHistory_.erase(directoryHistory_.begin());
        Q_EMIT directoryHistoryChanged();
    }
    if (folder != currentDirectoryURL_) {
        currentDirectoryURL_ = folder;
        // A restore writes nothing back, so a fallback folder used at start-up is not stored as
        // the last folder.
        if (move != Move::restore) {
            platform::UserDefaults& defaults =
                options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
            // A failed write only loses the folder at the next launch.
            (void)defaults.setString(QString::fromLatin1(kLastDirectoryKey), answer.listing.folderPath);
        }
        Q_EMIT currentDirectoryURLChanged();
    }
    // A stale answer still publishes its items. Because answers arrive in request order, the newer
    // answer overwrites them.
    items_ = std::move(answer.listing.items);
    folderProblem_ = answer.listing.problem;
    isTruncated_ = answer.listing.truncated;
    ++itemsRevision_;
    // The items are in place before the flag clears: a view that redraws
    // on either signal filters the new listing once, not the old one too.
    if (current)
        setIsLoading(false);
    Q_EMIT itemsChanged();
}

void FileBrowserViewModel::setIsLoading(bool loading)
{
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    Q_EMIT isLoadingChanged();
}

std::vector<FileBrowserViewModel::QuickLocation> FileBrowserViewModel::quickLocations()
{
    struct Entry {
        const char* name;
        const char* icon;
        QStandardPaths::StandardLocation location;
    };
    // Offered in this order. Each entry pairs a display name and a symbol name with a standard
    // location.
    static constexpr Entry kEntries[] = {
        {"Videos", "film.stack", QStandardPaths::MoviesLocation},
        {"Downloads", "arrow.down.circle", QStandardPaths::DownloadLocation},
        {"Desktop", "display", QStandardPaths::DesktopLocation},
        {"Documents", "folder", QStandardPaths::DocumentsLocation},
    };
    std::vector<QuickLocation> locations;
    // Each location's directory is checked on the calling thread; missing ones and those equal to
    // home are left out.
    for (const Entry& entry : kEntries) {
        const QString path = existingUserFolder(entry.location);
        if (!path.isEmpty())
            locations.push_back({QString::fromLatin1(entry.name), QString::fromLatin1(entry.icon),
                                 QUrl::fromLocalFile(path)});
    }
    return locations;
}

QString FileBrowserViewModel::defaultFolder()
{
    const QString videos = existingUserFolder(QStandardPaths::MoviesLocation);
    // With no Movies folder, or one that is home itself, this returns QDir::homePath().
    return videos.isEmpty() ? QDir::homePath() : videos;
}

}  // namespace tv::ui
