/*
 * The left-column header for one track: a grip, an accent strip, the upper-cased name, four state
 * switches, a remove button and the clip count. showTrack pulls everything from the model by track
 * index. Switch clicks, menu items and renames are sent to the model, mostly as named edits
 * through performEdit, and their new state only shows when showTrack runs again. Double-clicking
 * the name opens an inline field that Return commits and Esc abandons. Dragging the grip starts a
 * QDrag that carries the track id, and entering another header with that payload reorders the
 * tracks at once.
 */
#include "ui/compositor/timeline/TimelineTrackHeader.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/TimelineDrops.h"
#include "ui/compositor/timeline/TimelinePaint.h"
#include "ui/compositor/timeline/TimelineRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;

// layoutChildren places the switches 4 points apart, so all four span 4 × (18 + 4) = 88 points;
// paintEvent uses the same span to put the clip count to their right.
constexpr int kSwitchWidth = 18;
constexpr int kSwitchHeight = 16;
// With the strip and padding, the name starts at 12 + 4 + 6 = 22 points from the left edge.
constexpr int kGripWidth = 12;  // 8 plus 2 on each side
constexpr int kStripWidth = 4;
constexpr int kColumnPadding = 6;

// The order indexes switches_ and matches the looks, tips and states arrays below.
enum SwitchIndex { videoMute, solo, lock, audioMute };

// One of the header's four switches: a label on a rounded chip whose
// colours follow its state.
class HeaderSwitch final : public QAbstractButton {
public:
    // text is drawn only when symbolic is false; the two symbols are used only when it is true.
    struct Look {
        QString text;
        Symbol onSymbol = Symbol::lock;
        Symbol offSymbol = Symbol::lock;
        bool symbolic = false;
        QColor onBackground;
        QColor onForeground;
    };
    HeaderSwitch(Look look, std::function<QColor()> secondary, QWidget* parent)
        : QAbstractButton(parent), look_(std::move(look)), secondary_(std::move(secondary))
    {
        setFixedSize(kSwitchWidth, kSwitchHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // An off chip is black at alpha 51 of 255. The foreground is read through secondary_ on each
    // paint, so a theme change shows on the next repaint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = on_;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(shape, on ? look_.onBackground : QColor(0, 0, 0, 51));
        const QColor foreground = on ? look_.onForeground : secondary_();
        if (look_.symbolic) {
            // The 9-point symbol is centred in the 18×16 chip, which puts its top-left at (4.5,
            // 3.5).
            const QPixmap& pixmap = symbolPixmap(on ? look_.onSymbol : look_.offSymbol, foreground, 9, devicePixelRatioF());
            painter.drawPixmap(QRectF(QPointF((width() - 9) / 2.0, (height() - 9) / 2.0), QSizeF(9, 9)), pixmap,
                               QRectF(pixmap.rect()));
            return;
        }
        QFont font = painter.font();
        font.setPointSizeF(9);
        font.setBold(true);
        font.setStyleHint(QFont::Monospace);
        font.setFamily(u"monospace"_s);
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(rect(), Qt::AlignCenter, look_.text);
    }

public:
    // on_ is kept apart from QAbstractButton's checked state, and a click does not change it. Only
    // the caller sets it, and an unchanged value causes no repaint.
    void setOn(bool on)
    {
        if (on_ == on)
            return;
        on_ = on;
        update();
    }
    [[nodiscard]] bool isOn() const { return on_; }

private:
    Look look_;
    std::function<QColor()> secondary_;
    bool on_ = false;
};

QColor alpha(QColor color, double a)
{
    return withAlpha(std::move(color), a);
}

// A 14×14 button that draws the close-circle symbol at 11 points, inset 1.5 points on each side so
// it is centred.
class RemoveButton final : public QAbstractButton {
public:
    RemoveButton(std::function<QColor()> secondary, QWidget* parent)
        : QAbstractButton(parent), secondary_(std::move(secondary))
    {
        setFixedSize(14, 14);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(u"Remove Track"_s);
        setAccessibleName(u"Remove Track"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPixmap& pixmap = symbolPixmap(Symbol::closeCircle, secondary_(), 11, devicePixelRatioF());
        painter.drawPixmap(QRectF(1.5, 1.5, 11, 11), pixmap, QRectF(pixmap.rect()));
    }

private:
    std::function<QColor()> secondary_;
};

}  // namespace

// Every child is given the secondaryText callback itself rather than a colour, so its greys follow
// the current theme.
TimelineTrackHeader::TimelineTrackHeader(Shared shared, QWidget* parent) : QWidget(parent), shared_(std::move(shared))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const std::function<QColor()> secondary = shared_.secondaryText;
    const auto look = [](QString text, bool symbolic, Symbol onSymbol, Symbol offSymbol, QColor onBackground,
                         QColor onForeground) {
        HeaderSwitch::Look l;
        l.text = std::move(text);
        l.symbolic = symbolic;
        l.onSymbol = onSymbol;
        l.offSymbol = offSymbol;
        l.onBackground = std::move(onBackground);
        l.onForeground = std::move(onForeground);
        return l;
    };
    // Video mute and solo are letter chips with black text on orange or cyan. Lock and audio mute
    // are symbols on a 30% tint of their colour. Lock uses the same symbol for on and off, so only
    // its colours change, while audio mute swaps between two speaker symbols.
    const HeaderSwitch::Look looks[4] = {
        look(u"M"_s, false, Symbol::lock, Symbol::lock, system_color::orange(), Qt::black),
        look(u"S"_s, false, Symbol::lock, Symbol::lock, system_color::cyan(), Qt::black),
        look({}, true, Symbol::lock, Symbol::lock, alpha(system_color::red(), 0.3), system_color::red()),
        look({}, true, Symbol::speakerSlash, Symbol::speakerWave, alpha(system_color::orange(), 0.3),
             system_color::orange()),
    };
    const QString tips[4] = {u"Mute Track Video (M)"_s, u"Solo Track (S)"_s, u"Lock Track (L)"_s, u"Mute Track Audio"_s};
    for (int i = 0; i < 4; ++i) {
        switches_[i] = new HeaderSwitch(looks[i], secondary, this);
        switches_[i]->setToolTip(tips[i]);
        switches_[i]->setAccessibleName(tips[i]);
    }
    using VM = compositor::StageCompositorViewModel;
    connect(switches_[videoMute], &QAbstractButton::clicked, this, [this] { runToggle(u"Mute Track"_s, &VM::toggleTrackMute); });
    connect(switches_[solo], &QAbstractButton::clicked, this, [this] { runToggle(u"Solo Track"_s, &VM::toggleTrackSolo); });
    connect(switches_[lock], &QAbstractButton::clicked, this, [this] { runToggle(u"Lock Track"_s, &VM::toggleTrackLock); });
    // Audio mute calls the model directly instead of going through runToggle, so it is not wrapped
    // in a named performEdit step.
    connect(switches_[audioMute], &QAbstractButton::clicked, this, [this] { shared_.model->toggleTrackAudioMute(trackID_); });
    remove_ = new RemoveButton(secondary, this);
    connect(remove_, &QAbstractButton::clicked, this,
            [this] { runToggle(u"Remove Track"_s, &VM::removeTrack); });
}

// index must be valid in the model's track list, because it is used without a check. If the header
// is reused for a different track while its name is being edited, the edit is dropped so the typed
// text cannot rename the new track.
void TimelineTrackHeader::showTrack(qsizetype index, QColor accent)
{
    const model::CompositionTrack& track = shared_.model->timeline().tracks[static_cast<size_t>(index)];
    if (track.id != trackID_ && nameField_)
        abandonName();
    trackID_ = track.id;
    name_ = track.name;
    clipCount_ = static_cast<qsizetype>(track.layers.size());
    muted_ = track.isMuted;
    accent_ = std::move(accent);
    const bool states[4] = {track.isMuted, track.isSoloed, track.isLocked, track.isAudioMuted};
    // A click does not flip a switch: the model's state comes back here.
    for (int i = 0; i < 4; ++i)
        static_cast<HeaderSwitch*>(switches_[i])->setOn(states[i]);
    // The tooltip names the action the next click will do.
    const QString audioTip = track.isAudioMuted ? u"Unmute Track Audio"_s : u"Mute Track Audio"_s;
    switches_[audioMute]->setToolTip(audioTip);
    switches_[audioMute]->setAccessibleName(audioTip);
    update();
}

// The model and id are captured by value at click time, so the edit acts on the track this header
// showed when it was clicked.
void TimelineTrackHeader::runToggle(const QString& actionName,
                                    void (compositor::StageCompositorViewModel::*toggle)(const QUuid&))
{
    compositor::StageCompositorViewModel* model = shared_.model;
    const QUuid id = trackID_;
    model->performEdit(actionName, std::nullopt, [model, id, toggle] { (model->*toggle)(id); });
}

// A second call does nothing while a field is open. layoutChildren places the field over nameRect,
// and paintEvent skips the painted name while the field exists.
void TimelineTrackHeader::startRenaming()
{
    if (nameField_)
        return;
    nameField_ = new QLineEdit(name_, this);
    nameField_->setFrame(false);
    QFont font = nameField_->font();
    font.setPointSizeF(11);
    font.setBold(true);
    nameField_->setFont(font);
    nameField_->installEventFilter(this);
    // Return is the only path that commits; Esc is caught by eventFilter.
    connect(nameField_, &QLineEdit::returnPressed, this, &TimelineTrackHeader::commitName);
    layoutChildren();
    nameField_->show();
    nameField_->setFocus();
    nameField_->selectAll();
    update();
}

// The text is read before abandonName deletes the field. Empty text drops the rename without an
// edit. The edit is keyed by the track's upper-case, brace-less id.
void TimelineTrackHeader::commitName()
{
    if (!nameField_)
        return;
    const QString edited = nameField_->text();
    abandonName();
    if (edited.isEmpty())
        return;
    compositor::StageCompositorViewModel* model = shared_.model;
    const QUuid id = trackID_;
    model->performEdit(u"Rename Track"_s, u"renameTrack:"_s + id.toString(QUuid::WithoutBraces).toUpper(),
                       [model, id, edited] { model->renameTrack(id, edited); });
}

// nameField_ is cleared first, so repeated calls return early. deleteLater is used because this
// can run inside the field's own key or returnPressed handling.
void TimelineTrackHeader::abandonName()
{
    if (!nameField_)
        return;
    QLineEdit* field = nameField_;
    nameField_ = nullptr;
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    update();
}

// Only Esc in the name field is consumed; all other events go on to the field.
bool TimelineTrackHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        abandonName();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The name box starts 22 points from the left and 6 from the top, is 16 points high, and leaves 18
// points on the right for the remove button. For example, a 200-point header gives a width of 200
// − 22 − 6 − 18 = 154, and the width never goes below 10.
QRectF TimelineTrackHeader::nameRect() const
{
    const double left = kGripWidth + kStripWidth + kColumnPadding;
    return {left, kColumnPadding, std::max(width() - left - kColumnPadding - 18.0, 10.0), 16};
}

void TimelineTrackHeader::layoutChildren()
{
    const QRectF name = nameRect();
    // The remove button is right-aligned inside the padding and one point below the name's top.
    remove_->move(width() - kColumnPadding - remove_->width(), static_cast<int>(name.top() + 1));
    // The switch row sits 4 points under the name (6 + 16 + 4 = 26), with switch i at x = 22 +
    // 22·i.
    const int switchTop = static_cast<int>(name.bottom() + 4);
    for (int i = 0; i < 4; ++i)
        switches_[i]->move(static_cast<int>(name.left()) + i * (kSwitchWidth + 4), switchTop);
    if (nameField_)
        nameField_->setGeometry(name.toRect());
}

void TimelineTrackHeader::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

// The background is chosen in order: muted dims it, otherwise the dragged track gets a cyan tint,
// otherwise it gets a 12% tint of the accent.
void TimelineTrackHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::optional<QUuid> dragged = shared_.draggedTrack ? shared_.draggedTrack() : std::nullopt;
    QColor background = alpha(accent_, 0.12);
    if (muted_)
        background = QColor(0, 0, 0, 102);
    else if (dragged && *dragged == trackID_)
        background = alpha(system_color::cyan(), 0.18);
    fillInBands(painter, QRectF(rect()), background);
    const QColor secondary = shared_.secondaryText();
    // Grip: three short lines.
    painter.setPen(QPen(alpha(secondary, 0.35), 1));
    // The grip draws three lines from x 2 to 10, placed 2.5 points above, at and below the
    // vertical middle.
    const double gripMid = height() / 2.0;
    for (int i = -1; i <= 1; ++i)
        painter.drawLine(QPointF(2, gripMid + i * 2.5), QPointF(10, gripMid + i * 2.5));
    painter.fillRect(QRectF(kGripWidth, 0, kStripWidth, height()), accent_);
    QFont font = painter.font();
    // While the name field is open, the painted name is left out so it does not show under the
    // field.
    if (!nameField_) {
        font.setPointSizeF(11);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(muted_ ? alpha(secondary, 0.5) : toQColor(shared_.view->primaryTextColor()));
        const QRectF name = nameRect();
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name_.toUpper(), Qt::ElideRight, int(name.width())));
    }
    font.setPointSizeF(9);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(alpha(secondary, 0.6));
    // The count box begins after the four switches (22 + 88 = 110) and is right-aligned to the
    // padding, in the switch row.
    const QRectF countRect(nameRect().left() + 4 * (kSwitchWidth + 4), nameRect().bottom() + 4,
                           width() - nameRect().left() - 4 * (kSwitchWidth + 4) - kColumnPadding, kSwitchHeight);
    painter.drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, clipCountText(clipCount_));
}

void TimelineTrackHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// A drag starts only after the press point has moved startDragDistance. pressAt_ is reset first,
// so one press starts at most one drag.
void TimelineTrackHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressAt_.reset();
        startDrag();
    }
}

void TimelineTrackHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (nameRect().contains(event->position()))
        startRenaming();
}

// The shared callback marks this track as dragged, so the dragged track can be highlighted. The id
// goes into both the track-id format and plain text. The callback is copied and this widget is
// watched with QPointer, because the header can be destroyed during the drag loop. The drag is
// deleted here only when the header still exists; otherwise it goes with its parent.
void TimelineTrackHeader::startDrag()
{
    const QUuid id = trackID_;
    if (shared_.setDraggedTrack)
        shared_.setDraggedTrack(id);
    auto* data = new QMimeData;
    const QByteArray text = id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    data->setData(QString::fromLatin1(kTrackIDMimeType), text);
    data->setText(QString::fromLatin1(text));
    QPointer<TimelineTrackHeader> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    std::function<void(std::optional<QUuid>)> setDragged = shared_.setDraggedTrack;
    if (shared_.execDrag)
        shared_.execDrag(*drag);
    else
        drag->exec(Qt::MoveAction);
    // However the drag ended (a header, a lane, Esc), no track is dragged now.
    if (setDragged)
        setDragged(std::nullopt);
    if (self)
        drag->deleteLater();
}

// If the track is not in the model, first and last are both false, so both move items stay
// enabled. Moving up and down calls the model directly, while Delete goes through the same named
// edit as the remove button.
void TimelineTrackHeader::fillMenu(QMenu& menu)
{
    const auto& tracks = shared_.model->timeline().tracks;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == trackID_; });
    const bool first = found != tracks.end() && found == tracks.begin();
    const bool last = found != tracks.end() && found + 1 == tracks.end();
    compositor::StageCompositorViewModel* model = shared_.model;
    const QUuid id = trackID_;
    const QColor grey = shared_.secondaryText();
    menu.addAction(SymbolIcon(Symbol::arrowUp).icon(grey, 12), u"Move Track Up"_s, this, [model, id] {
        model->moveTrackUp(id);
    })->setEnabled(!first);
    menu.addAction(SymbolIcon(Symbol::arrowDown).icon(grey, 12), u"Move Track Down"_s, this, [model, id] {
        model->moveTrackDown(id);
    })->setEnabled(!last);
    menu.addSeparator();
    menu.addAction(u"Rename Track"_s, this, &TimelineTrackHeader::startRenaming);
    menu.addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 12), u"Delete Track"_s, this, [this] {
        runToggle(u"Remove Track"_s, &compositor::StageCompositorViewModel::removeTrack);
    });
}

void TimelineTrackHeader::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    fillMenu(menu);
    menu.exec(event->globalPos());
}

// The reorder happens when the drag enters, not when it drops, so passing over several headers
// moves the track step by step. A moving-down target is raised by one: with from 0 over index 2,
// moveTracks gets (0, 3). A null or own id is still accepted but moves nothing.
void TimelineTrackHeader::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a track header's own drag reorders: media dragged over the
    // headers leaves the tracks as they are.
    const QString type = QString::fromLatin1(kTrackIDMimeType);
    if (!event->mimeData()->hasFormat(type)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const QUuid dragged(QString::fromLatin1(event->mimeData()->data(type)));
    if (dragged.isNull() || dragged == trackID_)
        return;
    const auto& tracks = shared_.model->timeline().tracks;
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < static_cast<qsizetype>(tracks.size()); ++i) {
        if (tracks[static_cast<size_t>(i)].id == dragged)
            from = i;
        if (tracks[static_cast<size_t>(i)].id == trackID_)
            to = i;
    }
    if (from < 0 || to < 0)
        return;
    if (from < to)
        ++to;
    compositor::StageCompositorViewModel* model = shared_.model;
    model->performEdit(u"Move Track"_s, std::nullopt, [model, from, to] { model->moveTracks(from, to); });
}

void TimelineTrackHeader::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kTrackIDMimeType))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The move was already made when the drag entered, so the drop only clears the dragged track and
// accepts the move.
void TimelineTrackHeader::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kTrackIDMimeType))) {
        event->ignore();
        return;
    }
    if (shared_.setDraggedTrack)
        shared_.setDraggedTrack(std::nullopt);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

}  // namespace tv::ui::timeline
