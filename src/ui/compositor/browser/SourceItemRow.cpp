/*
 * Builds a source row from a tile, labels and a hidden add button, and handles the row's own
 * hover, double-click and drag. Hover is one flag: entering and leaving set it, which shows or
 * hides the add button and repaints a faint rounded highlight. A left press arms a drag. Moving
 * past the platform's drag distance starts the drag once, and the payload is asked for at that
 * moment. A double-click and the add button both call the same add callback.
 */
#include "ui/compositor/browser/SourceItemRow.h"

#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/browser/BrowserLooks.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::StringLiterals;

namespace {

// The tile is 44×28 and clipped to a rounded rectangle of radius 4. A thumbnail is stretched to
// fill it. Without one, the tile is the accent at 18% alpha with the first character of the badge,
// and an empty badge leaves no letter.
QPixmap sourceTile(const SourceItemRow::Content& content)
{
    QPixmap tile(44, 28);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 44, 28), 4, 4);
    painter.setClipPath(shape);
    if (!content.thumbnail.isNull()) {
        painter.drawImage(QRectF(0, 0, 44, 28), content.thumbnail);
    } else {
        painter.fillPath(shape, withAlpha(content.accent, 0.18));
        painter.setPen(content.accent);
        painter.drawText(QRectF(0, 0, 44, 28), Qt::AlignCenter, content.badge.left(1));
    }
    return tile;
}

}  // namespace

SourceItemRow::SourceItemRow(Content content, QColor primary, QColor secondary, std::function<void()> onAdd,
                             std::function<QString()> payload, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), onAdd_(std::move(onAdd)), payload_(std::move(payload))
{
    // The object name joins "sourceRow:" and the key, so each row in a tab gets its own name.
    setObjectName(u"sourceRow:"_s + content_.key);
    setToolTip(content_.tooltip);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(8);
    auto* tile = new QLabel;
    tile->setPixmap(sourceTile(content_));
    tile->setFixedSize(44, 28);
    layout->addWidget(tile);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLabel(content_.title);
    auto* title = title_;
    title->setObjectName(u"sourceTitle"_s);
    // A minimum width of 1 lets long titles and subtitles shrink below their text width instead of
    // widening the row.
    title->setMinimumWidth(1);
    column->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* badge = new QLabel(content_.badge);
    badge->setObjectName(u"sourceBadge"_s);
    QFont tiny = badge->font();
    // pointSizeF is not positive when the font was set in pixels, so the badge then falls back to
    // 7 pt. Otherwise it uses 70% of the size, so 10 pt gives 7 pt.
    tiny.setPointSizeF(tiny.pointSizeF() > 0 ? tiny.pointSizeF() * 0.7 : 7);
    tiny.setBold(true);
    badge->setFont(tiny);
    badge->setStyleSheet(u"color: %1; background: %2; border-radius: 2px; padding: 0 3px;"_s.arg(
        cssColor(content_.accent), cssColor(withAlpha(content_.accent, 0.2))));
    subtitle_ = new QLabel(content_.subtitle);
    auto* subtitle = subtitle_;
    subtitle->setObjectName(u"sourceSubtitle"_s);
    subtitle->setMinimumWidth(1);
    line->addWidget(badge);
    // Stretch 1 gives the subtitle all the width left beside the badge.
    line->addWidget(subtitle, 1);
    column->addLayout(line);
    layout->addLayout(column, 1);
    addButton_ = new QToolButton;
    addButton_->setObjectName(u"addButton"_s);
    addButton_->setIcon(SymbolIcon(Symbol::plusCircleFill).icon(system_color::cyan(), 16));
    addButton_->setIconSize(QSize(16, 16));
    addButton_->setAutoRaise(true);
    addButton_->setToolTip(content_.addTooltip);
    addButton_->setStyleSheet(u"QToolButton { color: %1; border: none; }"_s.arg(cssColor(system_color::cyan())));
    // Keeps its room while hidden so the row does not reflow under the pointer.
    QSizePolicy keep = addButton_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    addButton_->setSizePolicy(keep);
    addButton_->hide();
    // The button runs the same callback as a double-click, so both add the source the same way.
    connect(addButton_, &QToolButton::clicked, this, [this] { onAdd_(); });
    layout->addWidget(addButton_);
    // This runs last because it restyles title_ and subtitle_, which must already exist.
    setColours(primary, secondary);
}

void SourceItemRow::setColours(const QColor& primary, const QColor& secondary)
{
    restyle(title_, u"color: %1;"_s.arg(cssColor(primary)));
    restyle(subtitle_, u"color: %1;"_s.arg(cssColor(withAlpha(secondary, 0.7))));
}

void SourceItemRow::setHovered(bool hovered)
{
    // Repeated enter or leave events with no change skip the visibility toggle and the repaint.
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    addButton_->setVisible(hovered);
    update();
}

void SourceItemRow::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void SourceItemRow::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SourceItemRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        onAdd_();
}

void SourceItemRow::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a drag; any other button clears the flag, so moves after it start
    // nothing.
    pressed_ = event->button() == Qt::LeftButton;
    pressPosition_ = event->position().toPoint();
}

void SourceItemRow::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is Manhattan: with a drag distance of 10, a move of (6, 5) sums to 11 and
    // starts the drag, while (4, 5) does not. Clearing pressed_ first allows one drag per press.
    if (!pressed_ || (event->position().toPoint() - pressPosition_).manhattanLength() <
                         QApplication::startDragDistance())
        return;
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(payload_());
    drag->setMimeData(data);
    // The drag image is the row as it is drawn now, scaled to 28 px high.
    drag->setPixmap(grab().scaledToHeight(28));
    drag->exec(Qt::CopyAction);
}

void SourceItemRow::paintEvent(QPaintEvent* event)
{
    // The highlight is white at 6% alpha, drawn before the base paint so the child labels sit on
    // top of it.
    if (hovered_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, 0.06));
        painter.drawRoundedRect(rect(), 6, 6);
    }
    QWidget::paintEvent(event);
}

}  // namespace tv::ui
