/*
 * Shows the undo history as a list of clickable rows built by historyRows and painted in the
 * current theme. The hub's stack signals only request a rebuild through rebuildSoon_. A rebuild
 * deletes every row, recreates them and wires each click to that row's undo or redo jump. When the
 * undo count changed, it queues scrollToCurrent for a later turn so the active row is centred
 * after the new rows are laid out.
 */
#include "ui/monitors/UndoHistoryView.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/UndoHistoryRules.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tv::ui {

// One step: its name, white on the accent while it is the current
// position, grey while it can be redone; a light wash under the pointer.
class UndoHistoryView::HistoryRow final : public QAbstractButton {
public:
    // Height is the 13-px font's line height plus 8 px above and below, and rows take no keyboard
    // focus. WA_Hover together with the enter and leave overrides lets the pointer wash repaint.
    HistoryRow(const undo_history::HistoryRowModel& model, QColor primary, QColor secondary, QWidget* parent)
        : QAbstractButton(parent), model_(model), primary_(primary), secondary_(secondary)
    {
        setText(model.title);
        setAccessibleName(model.title);
        setObjectName(model.identifier);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(QFontMetrics(monitor_style::font(13)).height() + 16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] const undo_history::HistoryRowModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (model_.isActive)
            painter.fillRect(rect(), system_color::blue());
        else if (underMouse())
            painter.fillRect(rect(), withAlpha(primary_, 0.1));
        // The title and the check mark share a rect inset 16 px on each side, left- and
        // right-aligned.
        const QRect text = rect().adjusted(16, 0, -16, 0);
        painter.setFont(monitor_style::font(13, model_.isActive ? QFont::Bold : QFont::Normal));
        painter.setPen(model_.isActive ? QColor(Qt::white) : model_.isFuture ? secondary_ : primary_);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, model_.title);
        if (model_.isActive) {
            painter.setFont(monitor_style::font(11));
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u2713"));
        }
    }
    // underMouse flips on enter and leave, so repaint to add or drop the wash.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // A copy of the row model, so the row still knows its jump after the stacks change.
    undo_history::HistoryRowModel model_;
    QColor primary_;
    QColor secondary_;
};

// A fixed column: a header label, a 1-px divider in the Mid role, then a scroll area whose host
// stacks the rows with 8 px above and below.
UndoHistoryView::UndoHistoryView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setFixedSize(kWidth, kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("History"), this);
    header->setFont(monitor_style::font(13, QFont::Bold));
    header->setContentsMargins(12, 8, 12, 8);
    header->setAutoFillBackground(true);
    header_ = header;
    column->addWidget(header);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    column->addWidget(line);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent here; setWidget hands the host to the scroll area.
    rowsHost_ = new QWidget;
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 8, 0, 8);
    rows_->setSpacing(0);
    scroll_->setWidget(rowsHost_);
    // Neither the viewport nor the host fills, so the background from paintEvent shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    rowsHost_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    // Rebuilt on the next turn: a jump changes the stacks while its row's
    // click is still running.
    connect(services_.hub, &playout::PlaylistManager::undoStackChanged, this, &UndoHistoryView::scheduleRebuild);
    connect(services_.hub, &playout::PlaylistManager::redoStackChanged, this, &UndoHistoryView::scheduleRebuild);
    // shownUndoCount_ starts at -1, so this first build always queues a scroll to the active row.
    rebuild();
}

// The trailing stretch item has no widget, so the cast filters it out.
QList<QAbstractButton*> UndoHistoryView::rowButtons() const
{
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* button = qobject_cast<QAbstractButton*>(rows_->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void UndoHistoryView::scheduleRebuild()
{
    rebuildSoon_.request();
}

void UndoHistoryView::rebuild()
{
    playout::PlaylistManager& hub = *services_.hub;
    // Colours are read on each rebuild, so a theme change shows at the next stack change.
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = model::AppThemeBrightness::currentBrightness();
    const QColor primary = primaryTextColor(theme, brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    QPalette headerPalette = header_->palette();
    headerPalette.setColor(QPalette::Window, toQColor(model::surfaceColor(theme, brightness)));
    headerPalette.setColor(QPalette::WindowText, primary);
    header_->setPalette(headerPalette);

    // Takes items until takeAt returns null, removing every old row and the old stretch; deleting
    // a row also drops its click connection.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each lambda captures its row model by value, so its index matches the stacks this row was
    // built from.
    for (const undo_history::HistoryRowModel& model : undo_history::historyRows(hub.undoStack(), hub.redoStack())) {
        auto* row = new HistoryRow(model, primary, secondary, rowsHost_);
        connect(row, &QAbstractButton::clicked, this, [this, model] {
            playout::PlaylistManager& manager = *services_.hub;
            if (model.jump == undo_history::HistoryRowModel::Jump::undoTo)
                manager.undoToHistoryIndex(model.index);
            else if (model.jump == undo_history::HistoryRowModel::Jump::redoTo)
                manager.redoToHistoryIndex(model.index);
        });
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
    // A change that leaves the undo count the same keeps the current scroll position.
    const qsizetype undoCount = hub.undoStack().size();
    if (undoCount != shownUndoCount_) {
        shownUndoCount_ = undoCount;
        // Deferred so the layout has placed the new rows before their geometry is read.
        QTimer::singleShot(0, this, &UndoHistoryView::scrollToCurrent);
    }
    update();
}

void UndoHistoryView::scrollToCurrent()
{
    // Rows are added in historyRows order, so currentRow is also the layout index; the guard
    // covers a stack that changed before this deferred call ran.
    const qsizetype index = undo_history::currentRow(services_.hub->undoStack());
    if (index < 0 || index >= rows_->count())
        return;
    QWidget* row = rows_->itemAt(static_cast<int>(index))->widget();
    if (!row)
        return;
    // Brings the host's geometry up to date so the row's position is current.
    rowsHost_->adjustSize();
    // With a 300-px viewport and a row centred at y 500, the scroll value is 350; rows near the
    // top give a negative value, which is clamped to 0.
    const int centre = row->geometry().center().y() - scroll_->viewport()->height() / 2;
    scroll_->verticalScrollBar()->setValue(std::max(centre, 0));
}

void UndoHistoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model::backgroundColor(services_.settings->appTheme(),
                                                             model::AppThemeBrightness::currentBrightness())));
}

// A Qt::Popup window centred under the anchor and 4 px below it; WA_DeleteOnClose deletes it once
// it closes.
UndoHistoryView* UndoHistoryView::popUp(const PanelServices& services, QWidget* anchor)
{
    auto* popup = new UndoHistoryView(services, anchor);
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    popup->move(below.x() - kWidth / 2, below.y() + 4);
    popup->show();
    return popup;
}

}  // namespace tv::ui
