#pragma once
// FileBrowserViewModel: the Files tab of the compositor's media browser:
// the folder shown, what it holds, the category and search that narrow it,
// navigation and the folder remembered across launches.
//
// Main thread only. Every file-system touch (restoring the stored folder,
// checking a navigation target, listing) runs on a scan thread, the
// model's scans one at a time in the order asked, so a dead network mount
// never stalls the interface; the result hops back through a QPointer and
// a generation, and a newer request discards an older one's result. A
// folder change commits when its scan answers. The model never waits for
// a scan: one in flight when the model goes finishes on its own and
// answers no one, and those not begun are dropped.

#include "ui/compositor/browser/MediaBrowserItem.h"
#include "ui/compositor/browser/MediaDirectoryScan.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;
class QWidget;

namespace tv::platform {
class PoolSerialQueue;
class UserDefaults;
}

namespace tv::ui {

class MediaBrowserFavoritesManager;

class FileBrowserViewModel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLastDirectoryKey = "CompositorFileBrowser_LastDirectory";
    static constexpr qsizetype kHistoryLimit = 100;

    struct QuickLocation {
        QString name;
        QString icon;  // symbol name
        QUrl url;
    };

    struct Options {
        platform::UserDefaults* defaults = nullptr;           // none: the standard store
        MediaBrowserFavoritesManager* favorites = nullptr;    // none: the shared one
        // The thumbnail loader's caches; any thread. None: the shared loader's.
        MediaScanLookups lookups;
        // The start-up folder when none is stored (none: the Videos
        // folder, else home). Called on the scan thread.
        std::function<QString()> fallbackFolder;
        // Asks for a folder; empty: cancelled. None: a folder dialog.
        std::function<QString(QWidget* parent, const QString& start)> askForFolder;
        // Where the scans run (one at a time); none: a pool shared by the
        // models, which lives as long as the process. Not owned; it must
        // outlive the scans it is given.
        QThreadPool* scanThread = nullptr;
    };

    // Restores the stored folder and scans it.
    explicit FileBrowserViewModel(Options options, QObject* parent = nullptr);
    ~FileBrowserViewModel() override;

    // ---- published state ----
    [[nodiscard]] const QUrl& currentDirectoryURL() const { return currentDirectoryURL_; }
    [[nodiscard]] const std::vector<MediaBrowserItem>& items() const { return items_; }
    [[nodiscard]] const QString& searchQuery() const { return searchQuery_; }
    [[nodiscard]] MediaCategoryFilter selectedCategory() const { return selectedCategory_; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const std::vector<QUrl>& directoryHistory() const { return directoryHistory_; }
    // Why the folder shown cannot be listed; none while it can.
    [[nodiscard]] const std::optional<FolderProblem>& folderProblem() const { return folderProblem_; }
    // Grows with every listing published.
    [[nodiscard]] quint64 itemsRevision() const { return itemsRevision_; }
    // The listing stopped at kMaxListedEntries.
    [[nodiscard]] bool isTruncated() const { return isTruncated_; }

    void setSearchQuery(const QString& query);
    void setSelectedCategory(MediaCategoryFilter category);

    [[nodiscard]] std::vector<MediaBrowserItem> filteredItems() const;
    [[nodiscard]] MediaBrowserFavoritesManager& favorites() const { return *favorites_; }

    // ---- navigation ----
    // An existing folder other than the current one: the current one goes
    // onto the history. Anything else changes nothing.
    void navigate(const QUrl& folder);
    void navigateUp();
    void chooseFolder(QWidget* parent);
    void refresh();

    // Videos, Downloads, Desktop, Documents: those that exist and are not home.
    [[nodiscard]] static std::vector<QuickLocation> quickLocations();
    // The Videos folder where it exists and is not home, else home. Blocking.
    [[nodiscard]] static QString defaultFolder();

Q_SIGNALS:
    void currentDirectoryURLChanged();
    void itemsChanged();
    void searchQueryChanged();
    void selectedCategoryChanged();
    void isLoadingChanged();
    void directoryHistoryChanged();

private:
    enum class Move { restore, navigate, up, refresh };
    struct Answer;

    void request(Move move, const QString& path);
    void apply(quint64 generation, Move move, Answer answer);
    void setIsLoading(bool loading);

    Options options_;
    MediaBrowserFavoritesManager* favorites_;
    std::unique_ptr<platform::PoolSerialQueue> scans_;
    QUrl currentDirectoryURL_;
    std::vector<MediaBrowserItem> items_;
    QString searchQuery_;
    MediaCategoryFilter selectedCategory_ = MediaCategoryFilter::all;
    bool isLoading_ = false;
    std::vector<QUrl> directoryHistory_;
    std::optional<FolderProblem> folderProblem_;
    bool isTruncated_ = false;
    quint64 generation_ = 0;
    quint64 itemsRevision_ = 0;
};

}  // namespace tv::ui
