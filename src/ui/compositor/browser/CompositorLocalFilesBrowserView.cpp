/*
 * Shows the Local Files tab. FileBrowserViewModel owns the listing, search, category and folder,
 * and the view mirrors it in a header (folder bar, search field, category chips), a stacked
 * content area (scanning, list or empty state) and a footer count. showContent runs on each
 * listing, search, category or loading signal and returns early when the Shown snapshot is
 * unchanged. The list is a QListView over MediaBrowserListModel, drawn by
 * MediaBrowserItemDelegate. Its viewport is filtered here to fill the background, to paint the
 * scrubbed row's well alone, and to drive hover scrubbing of video rows. Previews and scrub frames
 * come from the shared MediaThumbnailLoader: preview tickets are tracked so off-screen and
 * destroyed-view requests can be cancelled.
 */
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"
#include "ui/compositor/browser/MediaBrowserItemRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::StringLiterals;

namespace {

// The values are the stacked widget's page indices and must match the order in which the pages are
// added below: loading, list, empty.
enum FilesPage { loadingPage, listPage, emptyPage };

// A one-pixel line in the divider colour, made twice: under the header and above the footer.
QFrame* filesDivider(BrowserTheming& theming)
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    followStyle(theming, line, [](const BrowserLooks& looks) {
        return u"background: %1;"_s.arg(cssColor(looks.divider));
    });
    return line;
}

using LooksColour = QColor (*)(const BrowserLooks&);
// Plain function pointers let iconButton choose which looks colour to use; the choice is re-read
// at each theme change.
QColor primaryOf(const BrowserLooks& looks) { return looks.primary; }
QColor secondaryOf(const BrowserLooks& looks) { return looks.secondary; }

// The text button carries no icon; its style sheet colours the text with the chosen looks colour.
QToolButton* iconButton(BrowserTheming& theming, const QString& objectName, const QString& text,
                        const QString& tooltip, LooksColour colour)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setFixedSize(20, 20);
    followStyle(theming, button, [colour](const BrowserLooks& looks) {
        return u"QToolButton { color: %1; background: rgba(255,255,255,0.06); border: none; "
               "border-radius: 4px; font-weight: bold; }"_s.arg(cssColor(colour(looks)));
    });
    return button;
}

// Builds on the text overload with empty text, then adds a follower that redraws the 12-pixel icon
// in the chosen colour at each theme change.
QToolButton* iconButton(BrowserTheming& theming, const QString& objectName, Symbol symbol, const QString& tooltip,
                        LooksColour colour)
{
    QToolButton* button = iconButton(theming, objectName, QString(), tooltip, colour);
    theming.follow(button, [button, symbol, colour](const BrowserLooks& looks) {
        button->setIcon(SymbolIcon(symbol).icon(colour(looks), 12));
    });
    button->setIconSize(QSize(12, 12));
    return button;
}

}  // namespace

CompositorLocalFilesBrowserView::CompositorLocalFilesBrowserView(CompositorViewState& view,
                                                                 FileBrowserViewModel::Options browserOptions,
                                                                 QWidget* parent)
    : QWidget(parent),
      model_(view.editor()),
      browser_(std::make_unique<FileBrowserViewModel>(std::move(browserOptions))),
      loader_(&MediaThumbnailLoader::shared())
{
    setObjectName(u"filesBrowser"_s);
    theming_ = new BrowserTheming(view, this);
    BrowserTheming& theming = *theming_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: folder bar, search, chips.
    auto* header = new QWidget;
    header->setObjectName(u"filesHeader"_s);
    followStyle(theming, header, [](const BrowserLooks& looks) {
        return u"#filesHeader { background: %1; }"_s.arg(cssColor(looks.surface));
    });
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(8, 8, 8, 8);
    headerColumn->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    folderName_ = new QLabel;
    folderName_->setObjectName(u"folderName"_s);
    // A minimum width of 1 lets a long folder name shrink the label instead of widening the bar
    // past the pane.
    folderName_->setMinimumWidth(1);
    followStyle(theming, folderName_, [](const BrowserLooks& looks) {
        return u"color: %1; font-weight: 600;"_s.arg(cssColor(looks.primary));
    });
    auto* up = iconButton(theming, u"navigateUp"_s, Symbol::arrowUp, u"Go to parent directory"_s, primaryOf);
    connect(up, &QToolButton::clicked, this, [this] { browser_->navigateUp(); });
    auto* quick = iconButton(theming, u"quickLocations"_s, u"…"_s, u"Quick folder locations"_s, secondaryOf);
    quick->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(quick);
    // The menu is refilled each time it opens, so the quick locations are read fresh at every
    // showing.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        menu->addSection(u"Quick Locations"_s);
        for (const FileBrowserViewModel::QuickLocation& location : FileBrowserViewModel::quickLocations())
            menu->addAction(location.name, this, [this, url = location.url] { browser_->navigate(url); });
        menu->addSeparator();
        menu->addAction(u"Choose Folder..."_s, this, [this] { browser_->chooseFolder(this); });
    });
    quick->setMenu(menu);
    auto* refresh =
        iconButton(theming, u"refreshDirectory"_s, Symbol::sync, u"Refresh directory contents"_s, primaryOf);
    connect(refresh, &QToolButton::clicked, this, [this] { browser_->refresh(); });
    auto* folderSymbol = new QLabel;
    folderSymbol->setObjectName(u"folderSymbol"_s);
    // The folder symbol is a fixed cyan, drawn once at the current device pixel ratio and not
    // followed.
    folderSymbol->setPixmap(SymbolIcon(Symbol::folder).pixmap(system_color::cyan(), 14, devicePixelRatioF()));
    bar->addWidget(folderSymbol);
    bar->addWidget(folderName_, 1);
    bar->addWidget(up);
    bar->addWidget(quick);
    bar->addWidget(refresh);
    headerColumn->addLayout(bar);

    search_ = new QLineEdit;
    search_->setObjectName(u"searchField"_s);
    search_->setPlaceholderText(u"Search media..."_s);
    search_->setClearButtonEnabled(true);
    followStyle(theming, search_, [](const BrowserLooks& looks) {
        return u"QLineEdit { color: %1; background: %2; border: 0.8px solid %3; border-radius: 6px; "
               "padding: 3px 8px; }"_s.arg(cssColor(looks.primary), cssColor(withAlpha(looks.panel, 0.8)),
                                           cssColor(withAlpha(looks.divider, 0.6)));
    });
    // Every edit goes to the view model, whose searchQueryChanged then leads to showContent.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { browser_->setSearchQuery(text); });
    headerColumn->addWidget(search_);

    // A narrow browser scrolls the chips sideways rather than cutting their names short.
    chipRow_ = new QWidget;
    chipRow_->setObjectName(u"chipRow"_s);
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    // chips_ is filled in the order of kAllMediaCategoryFilters, and restyleChips relies on that
    // same index matching a chip to its filter.
    for (const MediaCategoryFilter filter : kAllMediaCategoryFilters) {
        auto* chip = new QToolButton;
        chip->setObjectName(u"chip:"_s + rawValue(filter));
        chip->setText(rawValue(filter));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(chip, &QToolButton::clicked, this, [this, filter] { browser_->setSelectedCategory(filter); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    // The scroll area is kept as a member because restyleChips sets its height.
    chipScroll_ = new QScrollArea;
    auto* chipScroll = chipScroll_;
    chipScroll->setObjectName(u"chipScroll"_s);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidgetResizable(true);
    followStyle(theming, chipScroll, [](const BrowserLooks& looks) {
        return u"QScrollArea, #chipRow { background: transparent; } "
               "QScrollBar:horizontal { height: 4px; background: transparent; border: none; } "
               "QScrollBar::handle:horizontal { background: %1; border-radius: 2px; min-width: 24px; } "
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; } "
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"_s.arg(
                   cssColor(withAlpha(looks.secondary, 0.5)));
    });
    chipScroll->setWidget(chipRow_);
    headerColumn->addWidget(chipScroll);
    layout->addWidget(header);
    layout->addWidget(filesDivider(theming));

    // Content: scanning, the list, or the empty state.
    content_ = new QStackedWidget;
    content_->setObjectName(u"filesContent"_s);
    followStyle(theming, content_, [](const BrowserLooks& looks) {
        return u"#filesContent { background: %1; }"_s.arg(cssColor(looks.panel));
    });
    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(80);
    spinner->setTextVisible(false);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* scanning = new QLabel(u"Scanning media files..."_s);
    scanning->setObjectName(u"scanningText"_s);
    followStyle(theming, scanning, [](const BrowserLooks& looks) {
        return u"color: %1;"_s.arg(cssColor(looks.secondary));
    });
    loadingColumn->addWidget(scanning, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    content_->addWidget(loading);

    // Parented to this widget; the list view and the delegate only hold pointers to it.
    rows_ = new MediaBrowserListModel(this);
    list_ = new QListView;
    list_->setObjectName(u"mediaList"_s);
    list_->setModel(rows_);
    list_->setMouseTracking(true);
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Uniform sizes let the view size every row from one, which batched layout of long listings
    // depends on.
    list_->setUniformItemSizes(true);
    // A listing of thousands lays out a page at a time across turns of the
    // event loop instead of all of it before the first paint.
    list_->setLayoutMode(QListView::Batched);
    // In batched mode, 256 rows are laid out per pass of the event loop.
    list_->setBatchSize(256);
    list_->setFrameShape(QFrame::NoFrame);
    // The list itself stays transparent; the eventFilter fills the panel colour under each paint
    // instead.
    list_->setStyleSheet(u"QListView { background: transparent; }"_s);
    // The rows' background is the panel's colour, filled at each paint
    // (eventFilter): an opaque list is repainted alone, without the panels
    // under it (a scrub repaints its well at every pointer move).
    list_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The delegate starts with the current colours, and the follower below replaces them. Its add
    // callback adds the item's source URL as a layer and discards the result.
    auto* delegate = new MediaBrowserItemDelegate(
        *rows_, browser_->favorites(), {theming.looks().primary, theming.looks().secondary},
        [this](const MediaBrowserItem& item) { (void)model_.addLayer(item.sourceURL()); }, list_);
    // The delegate asks for a preview as it paints a row; requestPreview skips ids that were
    // already asked for.
    delegate->setPreviewWanted([this](const MediaBrowserItem& item) { requestPreview(item); });
    list_->setItemDelegate(delegate);
    delegate_ = delegate;
    // follow runs this at once, so listBackground_ is set before the first paint; later runs
    // repaint the whole viewport in the new colours.
    theming.follow(list_, [this, delegate](const BrowserLooks& looks) {
        listBackground_ = looks.panel;
        delegate->setColours({looks.primary, looks.secondary});
        list_->viewport()->update();
    });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const MediaBrowserItem* item = rows_->itemAt(index))
            activate(MediaBrowserItem(*item));
    });
    list_->viewport()->installEventFilter(this);
    // Scrolling cancels previews for rows that have left the view.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { forgetHiddenPreviews(); });
    // A reset replaces every row, so any scrub in progress is ended and previews for vanished rows
    // are cancelled.
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        endScrub();
        forgetHiddenPreviews();
    });
    // Only that row's rectangle is repainted, not the whole viewport.
    connect(rows_, &MediaBrowserListModel::rowLooksChanged, list_, [this](const QModelIndex& index) {
        list_->viewport()->update(list_->visualRect(index));
    });
    connect(rows_, &MediaBrowserListModel::wellLooksChanged, list_, [this](const QModelIndex& index) {
        // The scrubbed row uses the cached rectangle from scrubbedRow, which avoids a visualRect
        // lookup on every frame.
        const QRect row = index == scrubbedIndex_ ? scrubbedRow() : list_->visualRect(index);
        list_->viewport()->update(MediaBrowserItemDelegate::wellOfItem(row));
    });
    content_->addWidget(list_);

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptySymbol_ = new QLabel;
    emptySymbol_->setObjectName(u"emptySymbol"_s);
    emptyTitle_ = new QLabel;
    emptyTitle_->setObjectName(u"emptyTitle"_s);
    followStyle(theming, emptyTitle_, [](const BrowserLooks& looks) {
        return u"color: %1; font-weight: 500;"_s.arg(cssColor(looks.primary));
    });
    emptyReason_ = new QLabel;
    emptyReason_->setObjectName(u"emptyReason"_s);
    emptyReason_->setWordWrap(true);
    emptyReason_->setAlignment(Qt::AlignCenter);
    followStyle(theming, emptyReason_, [](const BrowserLooks& looks) {
        return u"color: %1;"_s.arg(cssColor(looks.secondary));
    });
    auto* another = new QPushButton(u"Choose Another Folder"_s);
    another->setObjectName(u"chooseAnotherFolder"_s);
    another->setFlat(true);
    another->setStyleSheet(u"QPushButton { color: %1; background: %2; border-radius: 5px; padding: 4px 10px; "
                           "font-weight: 600; }"_s.arg(cssColor(system_color::cyan()),
                                                       cssColor(withAlpha(system_color::cyan(), 0.15))));
    connect(another, &QPushButton::clicked, this, [this] { browser_->chooseFolder(this); });
    emptyColumn->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyReason_, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(another, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    content_->addWidget(empty);
    layout->addWidget(content_, 1);
    layout->addWidget(filesDivider(theming));

    footerCount_ = addBrowserFooter(theming, *layout, u"filesFooter"_s);

    // All four signals end in showContent, whose snapshot check makes duplicate calls cheap.
    for (auto signal : {&FileBrowserViewModel::itemsChanged, &FileBrowserViewModel::searchQueryChanged,
                        &FileBrowserViewModel::selectedCategoryChanged, &FileBrowserViewModel::isLoadingChanged})
        connect(browser_.get(), signal, this, [this] { showContent(); });
    connect(browser_.get(), &FileBrowserViewModel::selectedCategoryChanged, this, [this] { restyleChips(); });
    connect(browser_.get(), &FileBrowserViewModel::currentDirectoryURLChanged, this, [this] { showFolder(); });
    // Toggling a favourite only changes how rows are drawn, so a repaint is enough.
    connect(&browser_->favorites(), &MediaBrowserFavoritesManager::favoritePathsChanged, list_->viewport(),
            qOverload<>(&QWidget::update));
    showFolder();
    // follow runs this at once, which gives the chips their first style. emptySymbolShown_ is
    // still empty then, so the symbol is only redrawn once one has been shown.
    theming.follow(this, [this](const BrowserLooks&) {
        restyleChips();
        if (emptySymbolShown_)
            showEmptySymbol(*emptySymbolShown_);
    });
    // Runs last, after every page and the footer exist, to pick the first page and fill the list.
    showContent();
}

CompositorLocalFilesBrowserView::~CompositorLocalFilesBrowserView()
{
    // Cancels every preview still pending, since each callback captures this view.
    for (const quint64 ticket : std::as_const(previewTickets_))
        loader_->cancelPreview(ticket);
    // Releases the loader's scrub state for the scrubbed URL, if any.
    endScrub();
}

void CompositorLocalFilesBrowserView::activate(const MediaBrowserItem& item)
{
    // Directories navigate inside the browser; any other item is added as a layer and the result
    // discarded.
    if (item.isDirectory)
        browser_->navigate(item.url);
    else
        (void)model_.addLayer(item.sourceURL());
}

void CompositorLocalFilesBrowserView::requestPreview(const MediaBrowserItem& item)
{
    // Each id is asked for once; previewRequested_ keeps the id after the preview arrives and only
    // loses it in forgetHiddenPreviews.
    if (previewRequested_.contains(item.id))
        return;
    previewRequested_.insert(item.id);
    // The thumbnail comes with its well as the row draws it, made on the
    // loader's worker: the main thread only swaps it in.
    const qreal ratio = list_->viewport()->devicePixelRatioF();
    const MediaThumbnailLoader::Ticket ticket = loader_->loadPreview(
        item.sourceURL(), item.mediaType, rows_,
        [this, id = item.id](MediaThumbnailLoader::Preview preview) {
            // The ticket is removed on arrival, so cancellation only ever targets pending
            // requests.
            previewTickets_.remove(id);
            // A missing thumbnail is stored as a null image, together with the duration and the
            // prepared well.
            rows_->setLoaded(id, preview.thumbnail.value_or(QImage()), preview.duration, preview.prepared);
        },
        [ratio](const QImage& thumbnail) { return wellPicture(thumbnail, ratio); });
    previewTickets_.insert(item.id, ticket);
}

void CompositorLocalFilesBrowserView::forgetHiddenPreviews()
{
    if (previewTickets_.isEmpty())
        return;
    // The visible rows run from the row at the viewport's top-left to the row at its bottom-left.
    const QRect shown = list_->viewport()->rect();
    const QModelIndex first = list_->indexAt(shown.topLeft());
    const QModelIndex last = list_->indexAt(QPoint(shown.left(), shown.bottom()));
    // When no row is at the top or the bottom, the range extends to the first or the last row. For
    // example, a short list that ends mid-viewport keeps rows from the top one down to the last.
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : rows_->rowCount() - 1;
    for (auto it = previewTickets_.begin(); it != previewTickets_.end();) {
        const int row = rows_->rowOf(it.key());
        // A hidden list keeps no ticket, so every pending preview is cancelled.
        if (row >= from && row <= to && list_->isVisible()) {
            ++it;
            continue;
        }
        // Asked again when it comes back into view.
        loader_->cancelPreview(it.value());
        previewRequested_.remove(it.key());
        it = previewTickets_.erase(it);
    }
}

bool CompositorLocalFilesBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::Paint) {
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            QPainter painter(list_->viewport());
            // Filling the repainted area first is required because the viewport is marked opaque,
            // and Qt draws nothing under it.
            painter.fillRect(area, listBackground_);
            // A repaint within the scrubbed row's well, at each pointer move
            // and frame, draws that well here, without the list's paint pass.
            if (const QRect row = scrubbedRow();
                !row.isNull() && MediaBrowserItemDelegate::wellOfItem(row).contains(area) &&
                delegate_->paintWell(&painter, scrubbedIndex_, row, list_->font()))
                return true;
            // Ended before the list paints, since Qt allows only one active painter per device.
            painter.end();
            // Tells the delegate which area this pass repaints before the list's own paint runs.
            delegate_->setRepaintedArea(list_->viewport(), area);
        } else if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A move that stays on the scrubbed well is the scrub's alone:
            // the list would only look for the row under the pointer again.
            if (mouse->buttons() == Qt::NoButton && scrubAt(mouse->position().toPoint()))
                return true;
        } else if (event->type() == QEvent::Leave) {
            // Leaving the viewport clears the scrub fraction and ends the scrub.
            rows_->setScrubFraction({}, 0.0);
            endScrub();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRect CompositorLocalFilesBrowserView::scrubbedRow()
{
    // An empty rectangle means no scrub, and callers test for it with isNull.
    if (!scrubbedIndex_.isValid())
        return {};
    const RowPlace place{scrubbedIndex_.row(),
                         QPoint(list_->horizontalScrollBar()->value(), list_->verticalScrollBar()->value()),
                         list_->viewport()->size()};
    // The rectangle is recomputed only when the row, either scroll offset or the viewport size
    // differs from the cached place; otherwise the cached one is returned.
    if (!scrubbedPlace_ || *scrubbedPlace_ != place) {
        scrubbedPlace_ = place;
        scrubbedRowRect_ = list_->visualRect(scrubbedIndex_);
    }
    return scrubbedRowRect_;
}

bool CompositorLocalFilesBrowserView::scrubAt(const QPoint& position)
{
    // Still within the scrubbed row's well, as at most moves: that row is
    // under the pointer, and the list need not look for it.
    QModelIndex index = scrubbedIndex_;
    const QRect row = scrubbedRow();
    QRect well = MediaBrowserItemDelegate::wellOfItem(row);
    const bool stayed = !row.isNull() && well.contains(position);
    if (!stayed) {
        index = list_->indexAt(position);
        well = MediaBrowserItemDelegate::wellOfItem(list_->visualRect(index));
    }
    const MediaBrowserItem* item = rows_->itemAt(index);
    // Moving onto another item, or onto no item, ends the current scrub before a new one may
    // start.
    if (!item || item->id != scrubbedID_)
        endScrub();
    // Non-video rows and points outside the well clear the fraction and leave the event to the
    // list.
    if (!item || item->mediaType != model::MediaType::video || !well.contains(position)) {
        rows_->setScrubFraction({}, 0.0);
        return false;
    }
    // The fraction comes from the pointer's offset inside the well and the well's width.
    const double fraction = hoverScrubFraction(position.x() - well.left(), well.width());
    rows_->setScrubFraction(item->id, fraction);
    // Prefers the duration the loader measured over the one in the listing.
    std::optional<double> duration = rows_->loadedDuration(item->id);
    if (!duration)
        duration = item->duration;
    const std::optional<double> seconds = hoverScrubTime(fraction, duration);
    // With no time to seek to, the fraction stays shown but no frame is asked for.
    if (!seconds)
        return false;
    // The frame comes with its well as the row draws it, made on the
    // loader's worker: the main thread only swaps it in.
    const qreal ratio = list_->viewport()->devicePixelRatioF();
    scrubbedID_ = item->id;
    scrubbedURL_ = item->url;
    scrubbedIndex_ = index;
    // The callback captures rows_ rather than this and passes no duration, so only the frame and
    // the prepared well change.
    loader_->loadScrubFrame(
        item->url, *seconds, rows_,
        [rows = rows_, id = item->id](std::optional<MediaThumbnailLoader::ScrubFrame> frame) {
            if (frame)
                rows->setLoaded(id, frame->frame, std::nullopt, frame->prepared);
        },
        [ratio](const QImage& frame) { return wellPicture(frame, ratio); });
    // The first move onto a new well returns false, so the list also sees it; moves that stay on
    // the same well are consumed.
    return stayed;
}

void CompositorLocalFilesBrowserView::endScrub()
{
    // A null id means no scrub is active, so repeated calls are harmless.
    if (scrubbedID_.isNull())
        return;
    loader_->endScrub(scrubbedURL_);
    scrubbedID_ = {};
    scrubbedURL_.clear();
    // Reset together with the id and URL, so scrubbedRow returns an empty rectangle from here on.
    scrubbedIndex_ = QPersistentModelIndex();
    scrubbedPlace_.reset();
}

void CompositorLocalFilesBrowserView::showFolder()
{
    folderName_->setText(browser_->currentDirectoryURL().fileName());
}

void CompositorLocalFilesBrowserView::restyleChips()
{
    const BrowserLooks& looks = theming_->looks();
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // Compares against the current category, so the selected chip gets the selected chipLook.
        const bool selected = kAllMediaCategoryFilters[i] == browser_->selectedCategory();
        // Only the chips whose look changed repolish: two of six on a press.
        restyle(chips_[i], chipStyle(chipLook(selected, looks.secondary), 4));
    }
    // The bold caption of the selected chip is wider; the row keeps every chip whole and scrolls instead.
    chipRow_->setMinimumWidth(chipRow_->sizeHint().width());
    // The fixed height leaves room for the horizontal scroll bar under the chips, so a bar that
    // appears does not cover them.
    chipScroll_->setFixedHeight(chipRow_->sizeHint().height() + chipScroll_->horizontalScrollBar()->sizeHint().height());
}

void CompositorLocalFilesBrowserView::showEmptySymbol(Symbol symbol)
{
    // Remembered so a theme change can redraw the symbol in the new secondary colour.
    emptySymbolShown_ = symbol;
    // The symbol uses the secondary colour at 60 % alpha, drawn at 32 pixels.
    const QColor colour = withAlpha(theming_->looks().secondary, 0.6);
    emptySymbol_->setPixmap(SymbolIcon(symbol).pixmap(colour, 32, devicePixelRatioF()));
}

void CompositorLocalFilesBrowserView::showContent()
{
    // The snapshot holds the items revision, query, category and loading flag; an identical one
    // returns before any work.
    const Shown now{browser_->itemsRevision(), browser_->searchQuery(), browser_->selectedCategory(),
                    browser_->isLoading()};
    if (shown_ == now)
        return;
    shown_ = now;
    std::vector<MediaBrowserItem> shown = browser_->filteredItems();
    // The footer counts media files in the filtered items and notes the kMaxListedEntries cap when
    // the listing was cut short.
    footerCount_->setText(QString::number(mediaFileCount(shown)) + u" media files"_s +
                          (browser_->isTruncated() ? u" (listing stopped at %1 entries)"_s.arg(kMaxListedEntries)
                                                   : QString()));
    const bool searching = !browser_->searchQuery().isEmpty();
    // Rows are replaced even while loading, so the list page already holds them when loading ends.
    rows_->setItems(std::move(shown));
    // Loading wins over everything else, then a non-empty list. Only an empty, settled listing
    // reaches the empty page.
    if (browser_->isLoading()) {
        content_->setCurrentIndex(loadingPage);
        return;
    }
    if (!rows_->items().empty()) {
        content_->setCurrentIndex(listPage);
        return;
    }
    // A folder problem takes the warning symbol and shows its reason text; otherwise the title
    // depends on whether a search is active and the reason text is hidden.
    if (const std::optional<FolderProblem>& problem = browser_->folderProblem()) {
        showEmptySymbol(Symbol::warning);
        emptyTitle_->setText(u"Cannot read this folder"_s);
        emptyReason_->setText(folderProblemText(*problem));
        emptyReason_->show();
    } else {
        showEmptySymbol(searching ? Symbol::magnifier : Symbol::film);
        emptyTitle_->setText(searching ? u"No matching files"_s : u"No media files in folder"_s);
        emptyReason_->hide();
    }
    content_->setCurrentIndex(emptyPage);
}

}  // namespace tv::ui
