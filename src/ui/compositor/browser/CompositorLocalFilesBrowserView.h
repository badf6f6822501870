#pragma once
// The Files tab of the media browser: the folder bar (up, quick locations,
// refresh), the search field and category chips over the folder's media,
// and a footer with the count. A double-click opens a folder or adds a
// file at the playhead; rows drag their file. An unreadable folder says
// why. Owns its FileBrowserViewModel. Main thread only.

#include "ui/compositor/browser/FileBrowserViewModel.h"

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

enum class Symbol;

class BrowserTheming;
class CompositorViewState;
class MediaBrowserItemDelegate;
class MediaBrowserListModel;
class MediaThumbnailLoader;

class CompositorLocalFilesBrowserView final : public QWidget {
    Q_OBJECT

public:
    // The files of the editor that `view` belongs to.
    CompositorLocalFilesBrowserView(CompositorViewState& view, FileBrowserViewModel::Options browserOptions,
                                    QWidget* parent = nullptr);
    ~CompositorLocalFilesBrowserView() override;

    [[nodiscard]] FileBrowserViewModel& browser() const { return *browser_; }
    [[nodiscard]] QListView* list() const { return list_; }
    // What a double-click on the row does.
    void activate(const MediaBrowserItem& item);
    // Where the rows' previews and scrub frames come from; the shared
    // loader unless set (before the view is shown). Not owned.
    void setThumbnailLoader(MediaThumbnailLoader& loader) { loader_ = &loader; }
    // The rows whose previews were asked for and not yet answered.
    [[nodiscard]] QList<QUuid> pendingPreviews() const { return previewTickets_.keys(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContent();
    void showEmptySymbol(Symbol symbol);
    void showFolder();
    void restyleChips();
    void requestPreview(const MediaBrowserItem& item);
    // Drops the waiting preview requests of rows no longer on screen.
    void forgetHiddenPreviews();
    // True when the pointer stayed on the well of the row scrubbed last.
    bool scrubAt(const QPoint& position);
    // The item rectangle of the row scrubbed last; null when none.
    [[nodiscard]] QRect scrubbedRow();
    // The pointer left the row scrubbed last: its file's decoder closes.
    void endScrub();

    compositor::StageCompositorViewModel& model_;
    BrowserTheming* theming_ = nullptr;
    std::unique_ptr<FileBrowserViewModel> browser_;
    MediaThumbnailLoader* loader_;
    MediaBrowserListModel* rows_ = nullptr;
    QLabel* folderName_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    QWidget* chipRow_ = nullptr;
    std::vector<QToolButton*> chips_;
    QStackedWidget* content_ = nullptr;
    QListView* list_ = nullptr;
    MediaBrowserItemDelegate* delegate_ = nullptr;
    QColor listBackground_;
    QLabel* emptySymbol_ = nullptr;
    std::optional<Symbol> emptySymbolShown_;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyReason_ = nullptr;
    QLabel* footerCount_ = nullptr;
    // What the list shows: a signal that changes none of it redraws nothing.
    struct Shown {
        quint64 revision = 0;
        QString query;
        MediaCategoryFilter category = MediaCategoryFilter::all;
        bool loading = false;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
    QSet<QUuid> previewRequested_;  // ids are new at every scan
    QHash<QUuid, quint64> previewTickets_;  // requested and not yet answered
    // The row under the pointer whose file was scrubbed; null id: none.
    QUuid scrubbedID_;
    QUrl scrubbedURL_;
    QPersistentModelIndex scrubbedIndex_;
    // Its rectangle, asked of the list again only when the row's place,
    // the scrolling or the viewport's size changed: the list prepares a
    // whole item style for each answer.
    struct RowPlace {
        int row = -1;
        QPoint scroll;
        QSize viewport;
        bool operator==(const RowPlace&) const = default;
    };
    std::optional<RowPlace> scrubbedPlace_;
    QRect scrubbedRowRect_;
};

}  // namespace tv::ui
