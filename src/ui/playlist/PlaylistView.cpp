/*
 * The playlist panel, built from a Show Mode banner over a list of cue rows that a delegate
 * paints, with an empty state and a drop overlay laid over the list's viewport. A left press
 * stores the pressed cue's id and hit zone, and the row acts only on a release over the same cue
 * and zone. Moving past the drag distance starts a row drag instead, which the drag controller
 * carries through enter, drop and end. Each view model change runs follow(), which syncs the rows,
 * banner, covers, palette and cached active row, while program time ticks repaint only the active
 * row's time slot and bar. Row and menu actions go to the hub's playback controller, the batch
 * operations and the project file manager, through closures that check a QPointer to the view
 * first.
 */
#include "ui/playlist/PlaylistView.h"

#include "app/UIStateController.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CueColor.h"
#include "model/PlaylistItem.h"
#include "playout/CueBatchOperations.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"
#include "ui/common/DocumentDrop.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/VisualMappingHighlight.h"
#include "ui/playlist/CueRowDelegate.h"
#include "ui/playlist/CueRowLayout.h"
#include "ui/playlist/PlaylistDragController.h"
#include "ui/playlist/PlaylistListModel.h"
#include "ui/playlist/PlaylistViewModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::Literals::StringLiterals;
using model::PlaylistItem;

namespace {

// Sizes are in pixels, not points, so the text matches the pixel geometry the painters lay out
// around it.
QFont listFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

// ---- the Show Mode banner ----
class PlaylistView::Banner final : public QWidget {
public:
    // Its visibility is set by follow() from the show-mode lock.
    explicit Banner(QWidget* parent) : QWidget(parent) { setFixedHeight(24); }

protected:
    // The lock icon sits 10 px in with 6 px of space after it, so the title starts at x = 10 + 11
    // + 6 = 27; the unlock hint is right-aligned 10 px from the right edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor yellow = system_color::yellow();
        p.fillRect(rect(), withAlpha(yellow, 0.2));
        p.fillRect(QRectF(0, height() - 1, width(), 1), withAlpha(yellow, 0.4));
        double x = 10;
        const QPixmap lock = SymbolIcon(Symbol::lock).pixmap(yellow, 11, devicePixelRatioF());
        p.drawPixmap(QRectF(x, (height() - 11) / 2.0, 11, 11), lock, QRectF(lock.rect()));
        x += 11 + 6;
        p.setPen(yellow);
        p.setFont(listFont(10, QFont::Bold));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   u"SHOW MODE ACTIVE — CUE EDITING & REORDERING LOCKED"_s);
        p.setOpacity(0.8);
        p.setFont(listFont(9, QFont::Medium));
        p.drawText(QRectF(0, 0, width() - 10, height()), Qt::AlignRight | Qt::AlignVCenter, u"Ctrl+L to Unlock"_s);
    }
};

// ---- the empty state ----
class PlaylistView::EmptyState final : public QWidget {
public:
    // Mouse events pass through to the list below; a child of the list's viewport, sized by
    // placeCovers() and shown by follow() only when there are no items.
    EmptyState(PlaylistViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Stacked from y = 80: a 40 px icon, the title at 80 + 40 + 16 = 136 and 18 tall, then the
    // word-wrapped hint at 136 + 18 + 6 = 160, all in a centred column at most 320 px wide.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor secondary = toQColor(model::secondaryTextColor(vm_.theme(), vm_.brightness()));
        const QColor primary = primaryTextColor(vm_.theme(), vm_.brightness());
        const double top = 80;
        const QPixmap symbol = SymbolIcon(Symbol::docBadgePlus).pixmap(secondary, 40, devicePixelRatioF());
        p.drawPixmap(QRectF(width() / 2.0 - 20, top, 40, 40), symbol, QRectF(symbol.rect()));
        const double textWidth = std::min(320.0, static_cast<double>(width()));
        const double left = (width() - textWidth) / 2;
        p.setPen(primary);
        p.setFont(listFont(13, QFont::DemiBold));
        p.drawText(QRectF(left, top + 40 + 16, textWidth, 18), Qt::AlignCenter, u"No Playlist Cues"_s);
        p.setPen(secondary);
        p.setFont(listFont(11));
        p.drawText(QRectF(left, top + 40 + 16 + 18 + 6, textWidth, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   u"Click \"Import Files\" or drag media files here to get started."_s);
    }

private:
    PlaylistViewModel& vm_;
};

// ---- the drop overlay ----
class PlaylistView::DropOverlay final : public QWidget {
public:
    // Mouse events pass through, so the list still receives the drag and drop events that show and
    // hide it through setDragOver().
    DropOverlay(PlaylistViewModel& vm, QWidget* parent) : QWidget(parent), vm_(vm)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The icon, an 8 px gap and the 18 px title make a 58 px block centred on the area, so
    // blockTop is centre − 29 and the title sits at blockTop + 40.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
        const QColor primary = primaryTextColor(vm_.theme(), vm_.brightness());
        p.fillRect(area, withAlpha(toQColor(model::panelColor(vm_.theme(), vm_.brightness())), 0.85));
        QPen dash(withAlpha(primary, 0.8), 2, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
        dash.setDashPattern({3, 2});  // 6 on, 4 off at width 2
        dash.setMiterLimit(10);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(1, 1, -1, -1), 8, 8);
        const QPixmap plus = SymbolIcon(Symbol::plusCircleFill).pixmap(primary, 32, devicePixelRatioF());
        const double blockTop = area.center().y() - (32 + 8 + 18) / 2.0;
        p.drawPixmap(QRectF(area.center().x() - 16, blockTop, 32, 32), plus, QRectF(plus.rect()));
        p.setPen(primary);
        p.setFont(listFont(14, QFont::Bold));
        p.drawText(QRectF(area.left(), blockTop + 40, area.width(), 18), Qt::AlignCenter, u"Drop to Import Media Cues"_s);
    }

private:
    PlaylistViewModel& vm_;
};

// ---- the rows ----
class PlaylistView::ListView final : public QListView {
public:
    // The view keeps no selection of its own; clicks are handled in the mouse handlers below and
    // go on through rowAction().
    ListView(PlaylistView& owner, QWidget* parent) : QListView(parent), owner_(owner)
    {
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setFrameShape(QFrame::NoFrame);
        setAcceptDrops(true);
        setDragEnabled(false);  // the drag is started here, with our own payload
        setDropIndicatorShown(false);
        setMouseTracking(false);
        setAutoScroll(true);
        // The rows in sight are laid out at once, the rest in later turns:
        // a long show opens without a long stall.
        setLayoutMode(QListView::Batched);
        setBatchSize(200);
        viewport()->setAcceptDrops(true);
        viewport()->setAutoFillBackground(true);
    }

    // Returns the cue under a viewport point, or null off every row; it can also give the row and
    // the point relative to the row's top-left, which the layout hit tests need. The pointer is
    // into the list model's storage, so callers that act copy the cue first.
    [[nodiscard]] const PlaylistItem* cueAt(QPoint at, int* row = nullptr, QPointF* local = nullptr) const
    {
        const QModelIndex index = indexAt(at);
        if (!index.isValid())
            return nullptr;
        if (row)
            *row = index.row();
        if (local)
            *local = QPointF(at - visualRect(index).topLeft());
        return owner_.model_->itemAt(index.row());
    }

    // The layout is rebuilt from the current viewport width; a cue's layout also takes its badge
    // label, whose width moves the other zones, so the hit must use the same label the delegate
    // paints.
    [[nodiscard]] CueRowLayout::Hit hitAt(QPoint at) const
    {
        int row = -1;
        QPointF local;
        const PlaylistItem* cue = cueAt(at, &row, &local);
        if (!cue)
            return CueRowLayout::Hit::none;
        const double width = viewport()->width();
        if (cue->mediaType == model::MediaType::group)
            return CueRowLayout::hitGroup(CueRowLayout::group(width), local);
        return CueRowLayout::hitCue(
            CueRowLayout::cue(width, playlist_rules::badgeLabel(*cue, owner_.model_->originalIndexAt(row))), local);
    }

protected:
    // Any press forgets the last one; other buttons are swallowed without reaching QListView.
    // Nothing acts yet: the stored id, zone and point wait for a release or a drag.
    void mousePressEvent(QMouseEvent* event) override
    {
        pressRow_.reset();
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        if (const PlaylistItem* cue = cueAt(event->position().toPoint())) {
            pressRow_ = cue->id;
            pressHit_ = hitAt(event->position().toPoint());
            pressAt_ = event->position().toPoint();
        }
        event->accept();
    }

    // A drag needs the recorded left press and a move of at least startDragDistance in Manhattan
    // length. Past that, the press is spent either way: a press that began on a button neither
    // drags nor acts at release.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressRow_ || !(event->buttons() & Qt::LeftButton))
            return;
        if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        const bool fromButton = pressHit_ == CueRowLayout::Hit::loop || pressHit_ == CueRowLayout::Hit::autoFollow ||
                                pressHit_ == CueRowLayout::Hit::mute || pressHit_ == CueRowLayout::Hit::remove ||
                                pressHit_ == CueRowLayout::Hit::chevron;
        const QUuid id = *pressRow_;
        pressRow_.reset();
        if (fromButton)
            return;
        startRowDrag(id);
    }

    // Acts only if the press was not spent on a drag and the same cue and the same zone are under
    // the release: pressing mute and releasing on the content does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!pressRow_ || event->button() != Qt::LeftButton)
            return;
        const QUuid id = *pressRow_;
        pressRow_.reset();
        const PlaylistItem* cue = cueAt(event->position().toPoint());
        if (!cue || cue->id != id || hitAt(event->position().toPoint()) != pressHit_)
            return;
        owner_.rowAction(*cue, pressHit_, event->modifiers());
    }

    // Qt sends press, release, double-click, release. On a non-group cue's content this plays a
    // copy, since playing may rebuild the rows; elsewhere it records a fresh press so the coming
    // release fires the button again.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const PlaylistItem* cue = cueAt(event->position().toPoint());
        if (!cue)
            return;
        const CueRowLayout::Hit hit = hitAt(event->position().toPoint());
        if (hit == CueRowLayout::Hit::content && cue->mediaType != model::MediaType::group) {
            const PlaylistItem copy = *cue;
            owner_.doubleTap(copy);
            return;
        }
        // A second click on a button acts again, as a button does.
        pressRow_ = cue->id;
        pressHit_ = hit;
        pressAt_ = event->position().toPoint();
    }

    // Group rows get no menu. The menu deletes itself when closed, and popup() returns at once, so
    // its actions may run after this handler and check the view themselves.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const PlaylistItem* cue = cueAt(event->pos());
        if (!cue || cue->mediaType == model::MediaType::group)
            return;
        QMenu* menu = owner_.buildContextMenu(*cue, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QListView::resizeEvent(event);
        // The covers must keep the viewport's size.
        owner_.placeCovers();
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Forgotten so the first move enters whichever row is under the pointer, even the one
        // entered in a previous drag.
        hovered_.reset();
        const QMimeData* data = event->mimeData();
        if (data->hasFormat(QString::fromLatin1(kCueIDMimeType))) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            // External URLs show the overlay and copy; a cue payload moves without the overlay.
            enterRowAt(event->position().toPoint(), data);
            return;
        }
        // Projects and compositions are the main window's to open.
        if (data->hasUrls() && !carriesDocument(*data)) {
            owner_.setDragOver(true);
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        if (data->hasFormat(QString::fromLatin1(kCueIDMimeType))) {
            enterRowAt(event->position().toPoint(), data);
            // The drag controller decides whether the current spot takes the cue.
            if (owner_.drag_->acceptsMove()) {
                event->setDropAction(Qt::MoveAction);
                event->accept();
            } else {
                event->ignore();  // the forbidden cursor
            }
            return;
        }
        if (data->hasUrls() && !carriesDocument(*data)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
        event->ignore();
    }

    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        // Hides the overlay and forgets the row so a re-entry starts over.
        owner_.setDragOver(false);
        hovered_.reset();
        event->accept();
    }

    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* data = event->mimeData();
        hovered_.reset();
        // A cue drop is the drag controller's to apply; its answer decides move or ignore.
        if (data->hasFormat(QString::fromLatin1(kCueIDMimeType))) {
            if (owner_.drag_->drop()) {
                event->setDropAction(Qt::MoveAction);
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
        owner_.setDragOver(false);
        // The hub's lock as it is now: it may have been set earlier in this turn.
        if (!data->hasUrls() || owner_.services_.hub->isShowModeLocked() || data->urls().isEmpty()
            || carriesDocument(*data)) {
            event->ignore();
            return;
        }
        // Queued, see importDropped().
        owner_.importDropped(data->urls());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    // The payload's id text is compared with the controller's dragged cue, so a payload of this
    // type from any other drag is ignored. hovered_ keeps each move over one row from entering it
    // again. After a reorder, syncNow() moves the rows at once, and the row now under the pointer,
    // often the dragged cue itself, is taken as hovered so the next move over the same spot does
    // not enter it.
    void enterRowAt(QPoint at, const QMimeData* data)
    {
        // Only the drag this list started reorders.
        const std::optional<PlaylistItem>& dragged = owner_.drag_->dragged();
        if (!dragged || QUuid(QString::fromLatin1(data->data(QString::fromLatin1(kCueIDMimeType)))) != dragged->id)
            return;
        const PlaylistItem* cue = cueAt(at);
        if (!cue || cue->id == hovered_)
            return;
        hovered_ = cue->id;
        if (owner_.drag_->enter(cue->id))
            owner_.syncNow();  // the rows follow before the next move is read
        if (const PlaylistItem* now = cueAt(at))
            hovered_ = now->id;
    }

    // Takes a fresh copy of the cue from the hub; the payload is the uppercase UUID without
    // braces, in both text/plain and the cue type. The image is the row grabbed from the viewport,
    // with the hot spot kept at the press offset. exec() runs its own event loop until the drag
    // ends, and the view may be deleted meanwhile, hence the QPointer before end().
    void startRowDrag(const QUuid& id)
    {
        const std::optional<PlaylistItem> cue = owner_.services_.hub->itemWithID(id);
        if (!cue)
            return;
        owner_.drag_->begin(*cue);
        auto* data = new QMimeData;
        const QByteArray text = id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
        data->setData(u"text/plain"_s, text);
        data->setData(QString::fromLatin1(kCueIDMimeType), text);
        QPointer<PlaylistView> owner(&owner_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const int row = owner_.model_->rowOf(id);
        if (row >= 0) {
            const QRect rowRect = visualRect(owner_.model_->index(row));
            drag->setPixmap(viewport()->grab(rowRect));
            drag->setHotSpot(pressAt_ - rowRect.topLeft());
        }
        drag->exec(Qt::MoveAction);
        // The drag is over, dropped or not.
        if (owner)
            owner->drag_->end();
    }

    PlaylistView& owner_;
    // The pressed cue; empty when no press is pending.
    std::optional<QUuid> pressRow_;
    // The zone pressed, which the release must match.
    CueRowLayout::Hit pressHit_ = CueRowLayout::Hit::none;
    // The press point, for the drag distance and the drag image's hot spot.
    QPoint pressAt_;
    // The row last entered during this list's own drag.
    std::optional<QUuid> hovered_;
};

// The view model and drag controller are made in the initialiser list, the list model from the
// view model in the body. The covers are children of the list's viewport so they sit over the rows
// only, not the banner. Restyled rows repaint just their rectangles; an interface state change
// repaints the whole viewport. The closing follow() sets the first banner, cover, palette and
// active-row state.
PlaylistView::PlaylistView(const PanelServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      vm_(std::make_unique<PlaylistViewModel>(services_)),
      drag_(std::make_unique<PlaylistDragController>(*services_.hub, services_.errors))
{
    model_ = std::make_unique<PlaylistListModel>(*vm_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    banner_ = new Banner(this);
    layout->addWidget(banner_);
    list_ = new ListView(*this, this);
    delegate_ = new CueRowDelegate(*model_, list_);
    list_->setModel(model_.get());
    list_->setItemDelegate(delegate_);
    layout->addWidget(list_, 1);
    empty_ = new EmptyState(*vm_, list_->viewport());
    overlay_ = new DropOverlay(*vm_, list_->viewport());
    overlay_->hide();
    setAccessibleName(u"Playlist"_s);
    connect(model_.get(), &PlaylistListModel::rowsRestyled, this, [this](const QList<int>& rows) {
        for (const int row : rows)
            list_->viewport()->update(list_->visualRect(model_->index(row)));
    });
    connect(vm_.get(), &PlaylistViewModel::changed, this, &PlaylistView::follow);
    connect(vm_.get(), &PlaylistViewModel::programTimeChanged, this, &PlaylistView::followProgramTime);
    if (services_.interfaceState) {
        connect(services_.interfaceState, &app::UIStateController::changed, list_->viewport(),
                qOverload<>(&QWidget::update));
    }
    follow();
}

// Without this, the list would be deleted with QWidget's children, after the model and view model
// members are already gone; its delegate and the covers are deleted with it.
PlaylistView::~PlaylistView()
{
    // The list and its delegate read the model and view model: they go first.
    delete list_;
    list_ = nullptr;
}

QListView* PlaylistView::listView() const
{
    return list_;
}

// isHidden() reflects the explicit setVisible() in follow(), so it answers even while the panel
// itself is not on screen.
bool PlaylistView::isShowingEmptyState() const
{
    return !empty_->isHidden();
}

bool PlaylistView::isShowingBanner() const
{
    return !banner_->isHidden();
}

// Refreshes the view model before following, so the rows reflect a change at once rather than on
// the next changed signal; the drag's enter relies on this.
void PlaylistView::syncNow()
{
    vm_->refresh();
    follow();
}

// Runs on every view model change. activeRow_ is cached for followProgramTime(); it is -1 when
// there is no active program, else whatever rowOf() gives for it, which followProgramTime()
// range-checks.
void PlaylistView::follow()
{
    model_->sync();
    banner_->setVisible(vm_->isShowModeLocked());
    empty_->setVisible(vm_->items().empty());
    placeCovers();
    // Only a new theme repaints the whole list.
    const QColor base = toQColor(model::backgroundColor(vm_->theme(), vm_->brightness()));
    // Comparing first skips a palette change, and the full repaint it causes, on every follow().
    if (list_->viewport()->palette().color(QPalette::Base) != base) {
        QPalette palette = list_->viewport()->palette();
        palette.setColor(QPalette::Base, base);
        list_->viewport()->setPalette(palette);
    }
    activeRow_ = vm_->activeProgramID() ? model_->rowOf(*vm_->activeProgramID()) : -1;
}

// Guarded because it can be reached before the constructor has created the covers.
void PlaylistView::placeCovers()
{
    if (!empty_ || !overlay_)
        return;
    empty_->setGeometry(list_->viewport()->rect());
    overlay_->setGeometry(list_->viewport()->rect());
}

// Skips an out-of-range cached row, a row out of sight and a group row. The layout is rebuilt for
// the row's width and badge so the dirty rectangles match what the delegate paints, translated to
// the row's origin; the detail area is repainted only for a positive duration.
void PlaylistView::followProgramTime()
{
    // Only the active row's time slot and bar move.
    if (activeRow_ < 0 || activeRow_ >= model_->rowCount())
        return;
    const QRect row = list_->visualRect(model_->index(activeRow_));
    if (!row.isValid() || !row.intersects(list_->viewport()->rect()))
        return;
    const PlaylistItem* cue = model_->itemAt(activeRow_);
    if (!cue || cue->mediaType == model::MediaType::group)
        return;
    const CueRowLayout::Cue l =
        CueRowLayout::cue(row.width(), playlist_rules::badgeLabel(*cue, model_->originalIndexAt(activeRow_)));
    const QPoint origin = row.topLeft();
    list_->viewport()->update(l.timeSlot.toAlignedRect().translated(origin));
    if (cue->duration && *cue->duration > 0)
        list_->viewport()->update(l.detail.toAlignedRect().translated(origin));
}

// A repeat of the same state does nothing. Raising keeps the overlay above the empty state, which
// shares the viewport.
void PlaylistView::setDragOver(bool on)
{
    if (dragOver_ == on)
        return;
    dragOver_ = on;
    overlay_->setGeometry(list_->viewport()->rect());
    overlay_->setVisible(on);
    overlay_->raise();
}

void PlaylistView::importDropped(const QList<QUrl>& urls)
{
    // Off the drop's own stack: the file manager's drag must end first.
    QPointer<PlaylistView> self(this);
    // The QPointer drops the call if the view is gone by then; the file manager provider may be
    // empty or return null.
    QMetaObject::invokeMethod(
        this,
        [self, urls] {
            if (!self || !self->services_.projectFiles)
                return;
            if (project::ProjectFileManager* files = self->services_.projectFiles())
                files->importDroppedFiles(urls);
        },
        Qt::QueuedConnection);
}

void PlaylistView::tap(const PlaylistItem& cue, Qt::KeyboardModifiers modifiers)
{
    // The keyboard modifiers are translated for the playback controller, which decides how the
    // selection changes.
    services_.hub->playbackController().userSelectItem(cue, playout::SelectionModifiers::fromKeyboard(modifiers));
}

void PlaylistView::doubleTap(const PlaylistItem& cue)
{
    // A composition opens for editing, when a stage compositor is provided and returns one, and
    // the hub enters compositor mode even when none is; any other cue is selected and played.
    if (cue.mediaType == model::MediaType::composition) {
        if (services_.stageCompositor) {
            if (compositor::StageCompositorViewModel* compositor = services_.stageCompositor())
                compositor->beginEditingItem(cue.id);
        }
        services_.hub->setIsCompositorMode(true);
        return;
    }
    services_.hub->playbackController().selectItemAndPlay(cue);
}

void PlaylistView::remove(const PlaylistItem& cue)
{
    // Ignored while Show Mode is locked.
    if (services_.hub->isShowModeLocked())
        return;
    services_.hub->playbackController().deleteItem(cue.id);
}

// In visual mapping mode a click on a row's content toggles it as the Go Cue mapping target:
// clicking the chosen cue again clears both action and target. Other zones act as usual in that
// mode.
void PlaylistView::rowAction(const PlaylistItem& row, CueRowLayout::Hit hit, Qt::KeyboardModifiers modifiers)
{
    const PlaylistItem cue = row;  // the row may be rebuilt by what follows
    playout::PlaylistManager& hub = *services_.hub;
    if (app::UIStateController* state = services_.interfaceState; state && state->isVisualMappingMode() &&
                                                                  hit == CueRowLayout::Hit::content) {
        const QString target = cue.id.toString(QUuid::WithoutBraces).toUpper();
        if (VisualMappingHighlight::isChosen(state->activeMappingAction(), state->activeMappingTargetID(),
                                             model::MIDIActionType::goCue, target)) {
            state->setActiveMappingAction(std::nullopt);
            state->setActiveMappingTargetID(std::nullopt);
        } else {
            state->setActiveMappingAction(model::MIDIActionType::goCue);
            state->setActiveMappingTargetID(target);
        }
        return;
    }
    switch (hit) {
    case CueRowLayout::Hit::content: tap(cue, modifiers); break;
    case CueRowLayout::Hit::loop: playout::CueBatchOperations::rowLoop(hub, cue); break;
    case CueRowLayout::Hit::autoFollow: playout::CueBatchOperations::rowAutoFollow(hub, cue); break;
    case CueRowLayout::Hit::mute: playout::CueBatchOperations::rowMute(hub, cue); break;
    case CueRowLayout::Hit::remove: remove(cue); break;
    // The group's expansion is flipped on a copy and written back through the playback controller,
    // which then drives the rows' rebuild.
    case CueRowLayout::Hit::chevron: {
        PlaylistItem toggled = cue;
        toggled.isGroupExpanded = !cue.isGroupExpanded;
        hub.playbackController().updateItem(toggled);
        break;
    }
    // The handle only starts drags, in mouseMoveEvent.
    case CueRowLayout::Hit::handle:
    case CueRowLayout::Hit::none: break;
    }
}

// The lock and the item list are read once, to enable entries and build the jump list; the
// triggered closures read the hub again when they run.
QMenu* PlaylistView::buildContextMenu(const PlaylistItem& row, QWidget* parent)
{
    const PlaylistItem cue = row;
    playout::PlaylistManager& hub = *services_.hub;
    const std::vector<PlaylistItem>& items = hub.items();
    const bool locked = hub.isShowModeLocked();
    auto* menu = new QMenu(parent);
    const QColor ink = menu->palette().color(QPalette::Text);
    QPointer<PlaylistView> self(this);
    // Wraps an action so it runs only while the view exists, with the hub as it is at trigger
    // time.
    const auto withHub = [self](auto action) {
        return [self, action] {
            if (self)
                action(*self->services_.hub);
        };
    };

    QAction* sort = menu->addAction(SymbolIcon(Symbol::arrowUpDown).icon(ink, 14), u"Sort Playlist by Cue Number"_s);
    // Sorting needs at least two cues, renumbering at least one; both are off while locked.
    sort->setEnabled(!locked && items.size() >= 2);
    connect(sort, &QAction::triggered, menu, withHub([](playout::PlaylistManager& h) {
                h.playbackController().sortPlaylistByCueNumber(
                    QString::fromLatin1(playout::PlaybackController::kSortByCueNumberName));
            }));
    QAction* renumber = menu->addAction(SymbolIcon(Symbol::number).icon(ink, 14), u"Renumber All Cues (1..N)"_s);
    renumber->setEnabled(!locked && !items.empty());
    connect(renumber, &QAction::triggered, menu, withHub([](playout::PlaylistManager& h) {
                h.playbackController().renumberCues(QString::fromLatin1(playout::PlaybackController::kRenumberCuesName));
            }));

    menu->addSection(u"MEDIA RELINK"_s);
    // Like withHub, but also needs the file manager provider and a non-null manager.
    const auto withFiles = [self](auto action) {
        return [self, action] {
            if (self && self->services_.projectFiles) {
                if (project::ProjectFileManager* files = self->services_.projectFiles())
                    action(*files);
            }
        };
    };
    const QUuid id = cue.id;
    connect(menu->addAction(SymbolIcon(Symbol::link).icon(ink, 14), u"Relink This File..."_s), &QAction::triggered,
            menu, withFiles([id](project::ProjectFileManager& files) { files.relinkMissingMedia(id); }));
    connect(menu->addAction(SymbolIcon(Symbol::folderGear).icon(ink, 14), u"Locate Show Folder (Batch Relink)..."_s),
            &QAction::triggered, menu,
            withFiles([](project::ProjectFileManager& files) { files.batchRelinkFromShowFolder(std::nullopt, {}); }));

    menu->addSection(u"CUE COLOR"_s);
    // Every colour gets an entry; the cue's current colour shows a filled check circle in that
    // colour. Titles are the colour's text with its first letter capitalised, and "No Color" for
    // none.
    for (const model::CueColor colour : model::kAllCueColors) {
        QIcon icon;
        if (colour == model::CueColor::none) {
            icon = SymbolIcon(Symbol::slashCircle).icon(ink, 14);
        } else {
            icon = SymbolIcon(colour == cue.cueColor ? Symbol::checkmarkCircleFill : Symbol::circleFill)
                       .icon(toQColor(model::color(colour)), 14);
        }
        QString title = model::toString(colour);
        title = colour == model::CueColor::none ? u"No Color"_s : title.left(1).toUpper() + title.mid(1);
        connect(menu->addAction(icon, title), &QAction::triggered, menu,
                withHub([cue, colour](playout::PlaylistManager& h) {
                    playout::CueBatchOperations::rowColor(h, cue, colour);
                }));
    }

    menu->addSection(u"JUMP TO CUE"_s);
    const QIcon check = SymbolIcon(Symbol::checkmark).icon(ink, 14);
    // Checked when the cue has no jump target.
    QAction* none = menu->addAction(cue.jumpTargetID ? QIcon() : check, u"None (Disabled)"_s);
    connect(none, &QAction::triggered, menu, withHub([cue](playout::PlaylistManager& h) {
                playout::CueBatchOperations::rowJumpTarget(h, cue, std::nullopt);
            }));
    // Every other cue in the hub's list, in list order, with its 0-based position passed to the
    // title; the current target is checked and its id kept in the action's data.
    for (size_t i = 0; i < items.size(); ++i) {
        const PlaylistItem& other = items[i];
        if (other.id == cue.id)
            continue;
        QAction* entry = menu->addAction(cue.jumpTargetID == other.id ? check : QIcon(),
                                         playlist_rules::jumpTargetTitle(static_cast<qsizetype>(i), other));
        entry->setData(other.id);
        const QUuid target = other.id;
        connect(entry, &QAction::triggered, menu, withHub([cue, target](playout::PlaylistManager& h) {
                    playout::CueBatchOperations::rowJumpTarget(h, cue, target);
                }));
    }
    return menu;
}

}  // namespace tv::ui
