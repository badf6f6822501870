/*
 * Paints one chip per output, plus an add tile, as a single widget. Every rectangle comes from
 * layoutOutputList for the current output count, and every chip text comes from the patcher.
 * refresh keeps a snapshot of what the chips show and repaints only what changed, and paintEvent
 * skips chips outside the dirty rectangle. A click acts only when press and release land on the
 * same hit area, and tooltips name the area under the pointer through hitName.
 */
#include "ui/patchbay/OutputStripView.h"

#include "output/OutputRoutingManager.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatcher.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tv::ui {

namespace {

// Corner radius of the chips and the add tile, and the inset from a chip's edge to its content.
constexpr double kChipRadius = 10;
constexpr double kChipInset = 10;
// Diameter of the output's colour dot beside its title.
constexpr double kDotSide = 8;

void paintDeleteCircle(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    // The cross is inset 4.5 on each side of the circle so its ends stay inside the fill.
    QPen cross(QColor(0, 0, 0, 200), 1.5);
    painter.setPen(cross);
    const QRectF inner = box.adjusted(4.5, 4.5, -4.5, -4.5);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
}

}  // namespace

OutputStripView::OutputStripView(OutputPatchBayViewModel& viewModel, OutputPatcher& patcher, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), patcher_(patcher)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Outputs"));
}

OutputListLayout OutputStripView::currentLayout() const
{
    const output::OutputRoutingManager* routing = viewModel_.routing();
    // With no routing manager the layout has zero chips.
    return layoutOutputList(routing ? routing->canvasDisplays().size() : 0);
}

QSize OutputStripView::sizeHint() const
{
    return currentLayout().contentSize.toSize();
}

void OutputStripView::refresh()
{
    // The width is at least the parent's, so the strip spans it: content 600 wide in a 900-wide
    // parent gives 900. The height follows the layout.
    const QSize wanted(std::max(sizeHint().width(), parentWidget() ? parentWidget()->width() : 0),
                       sizeHint().height());
    if (size() != wanted) {
        // updateGeometry tells the parent's layout that the size hint changed before the resize.
        updateGeometry();
        resize(wanted);
    }
    Shown now;
    now.colors = viewModel_.colors();
    now.selected = viewModel_.selectedOutputIndex();
    now.size = size();
    if (const output::OutputRoutingManager* routing = viewModel_.routing()) {
        for (qsizetype i = 0; i < routing->canvasDisplays().size(); ++i)
            now.subtitles.append(chipSubtitle(*routing, i));
    }
    // An unchanged snapshot means no repaint. The first refresh never returns here, since shown_
    // is still empty.
    if (shown_ == now)
        return;
    // A new theme, widget size or output count restyles or moves every chip, so the whole widget
    // repaints. Otherwise only the chips whose text or selection changed are repainted.
    const bool sameFrame = shown_ && shown_->colors == now.colors && shown_->size == now.size &&
                           shown_->subtitles.size() == now.subtitles.size();
    if (!sameFrame) {
        update();
    } else {
        const OutputListLayout layout = currentLayout();
        for (qsizetype i = 0; i < now.subtitles.size() && i < layout.chips.size(); ++i) {
            const bool wasSelected = shown_->selected == i;
            const bool isSelected = now.selected == i;
            // The repaint rectangle uses the same 2-pixel margin paintEvent tests, which covers
            // the selection outline. Example: a selection moving from 0 to 2 repaints chips 0 and
            // 2 only.
            if (shown_->subtitles[i] != now.subtitles[i] || wasSelected != isSelected)
                update(layout.chips[i].toAlignedRect().adjusted(-2, -2, 2, 2));
        }
    }
    shown_ = std::move(now);
}

QString OutputStripView::chipSubtitle(const output::OutputRoutingManager& routing, qint64 index) const
{
    // The lines are the resolution text, the destination label, and a third line only when the
    // patcher gives a warning, which it does only for a Kind::deckLink destination.
    QString subtitle = routing.canvasDisplays()[index].resolution + u'\n' + patcher_.destinationLabel(index);
    if (!patcher_.destinationWarning(index).isEmpty())
        subtitle += u'\n' + kNoSdiCardShort;
    return subtitle;
}

QString OutputStripView::hitName(const OutputListHit& hit) const
{
    switch (hit.kind) {
    case OutputListHit::Kind::chip:
        // Shown numbers are 1-based, so index 1 reads "OUT 2", with the warning appended when
        // there is one.
        if (const QString warning = patcher_.destinationWarning(hit.index); !warning.isEmpty())
            return QStringLiteral("OUT %1: %2").arg(hit.index + 1).arg(warning);
        return QStringLiteral("OUT %1").arg(hit.index + 1);
    case OutputListHit::Kind::deleteButton:
        return tr("Remove this output");
    case OutputListHit::Kind::addTile:
        return tr("Add Output");
    case OutputListHit::Kind::none:
        break;
    }
    return {};
}

void OutputStripView::paintEvent(QPaintEvent* event)
{
    const output::OutputRoutingManager* routing = viewModel_.routing();
    if (!routing)
        return;
    const PatchBayColors colors = viewModel_.colors();
    const OutputListLayout layout = currentLayout();
    const std::optional<qint64> selected = viewModel_.selectedOutputIndex();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = patchBayFont(11, QFont::ExtraBold, true);
    const QFont subtitleFont = patchBayFont(10, QFont::Normal, true);
    // A selection or a subtitle repaints two chips: the others are skipped,
    // not drawn under the clip.
    const QRectF dirty = event->rect();
    for (qsizetype i = 0; i < layout.chips.size(); ++i) {
        const QRectF chip = layout.chips[i];
        // The 2-pixel margin matches the repaint rectangle that refresh requests.
        if (!chip.adjusted(-2, -2, 2, 2).intersects(dirty))
            continue;
        const QColor color = outputIdentificationColor(i);
        const bool isSelected = selected && *selected == i;
        QPainterPath shape;
        shape.addRoundedRect(chip, kChipRadius, kChipRadius);
        painter.fillPath(shape, colors.panel);
        painter.setBrush(Qt::NoBrush);
        // The selected outline is 2 wide and inset 1, so the stroke stays inside the chip. The
        // plain border is 1 wide and inset half a pixel, so it falls on whole pixels.
        if (isSelected) {
            painter.setPen(QPen(color, 2));
            painter.drawRoundedRect(chip.adjusted(1, 1, -1, -1), kChipRadius - 1, kChipRadius - 1);
        } else {
            painter.setPen(QPen(colors.border, 1));
            painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
        }
        const QRectF content = chip.adjusted(kChipInset, kChipInset, -kChipInset, -kChipInset);
        // The title row's centre sits 5 below the content top, and both the dot and the title are
        // centred on it.
        const double rowMid = content.top() + 5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(content.left(), rowMid - kDotSide / 2, kDotSide, kDotSide));
        painter.setFont(titleFont);
        painter.setPen(colors.primaryText);
        painter.drawText(QRectF(content.left() + kDotSide + 6, rowMid - 8, 80, 16), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("OUT %1").arg(i + 1));
        paintDeleteCircle(painter, layout.deleteButtons[i], colors.secondaryText);
        painter.setFont(subtitleFont);
        painter.setPen(colors.secondaryText);
        // Resolution and destination; an output that goes nowhere says so
        // on a third line, in the warning colour.
        QStringList lines = chipSubtitle(*routing, i).split(u'\n');
        // More than two lines means the patcher's warning was appended, so it is taken off and
        // drawn on its own.
        const QString warning = lines.size() > 2 ? lines.takeLast() : QString();
        const QRectF text(content.left(), content.top() + 16, content.width(), content.height() - 16);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, lines.join(u'\n'));
        if (!warning.isEmpty()) {
            painter.setPen(system_color::orange());
            // Offset by two line spacings so the warning lands on the third line, under the other
            // two.
            painter.drawText(text.adjusted(0, 2 * QFontMetricsF(subtitleFont).lineSpacing(), 0, 0),
                             Qt::AlignLeft | Qt::AlignTop, warning);
        }
    }
    // Drawn only when the layout has an add tile and it touches the dirty area.
    if (layout.addTile && layout.addTile->adjusted(-2, -2, 2, 2).intersects(dirty)) {
        const QRectF tile = *layout.addTile;
        const QColor cyan = system_color::cyan();
        QPainterPath shape;
        shape.addRoundedRect(tile, kChipRadius, kChipRadius);
        painter.fillPath(shape, withAlpha(cyan, 0.08));
        QPen dashed(withAlpha(cyan, 0.3), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // 4 on, 4 off, in units of the pen width.
        dashed.setDashPattern({4, 4});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
        // The plus sign sits 8 above the tile centre, and its label starts 12 below that point.
        const QPointF centre(tile.center().x(), tile.center().y() - 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cyan);
        painter.drawEllipse(centre, 9, 9);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(centre - QPointF(4.5, 0), centre + QPointF(4.5, 0));
        painter.drawLine(centre - QPointF(0, 4.5), centre + QPointF(0, 4.5));
        painter.setPen(cyan);
        painter.setFont(patchBayFont(10, QFont::DemiBold));
        painter.drawText(QRectF(tile.left(), centre.y() + 12, tile.width(), 16), Qt::AlignCenter, tr("Add Output"));
    }
}

void OutputStripView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press records a hit. Any other button stores the empty hit, so its release does
    // nothing.
    pressed_ = event->button() == Qt::LeftButton ? hitOutputList(currentLayout(), event->position())
                                                 : OutputListHit{};
    event->accept();
}

void OutputStripView::mouseReleaseEvent(QMouseEvent* event)
{
    const OutputListHit hit = hitOutputList(currentLayout(), event->position());
    const OutputListHit pressed = pressed_;
    // Cleared before any return, so a stale press never pairs with a later release.
    pressed_ = {};
    // Acts only when the release lands on the same area and index as the press, so dragging off a
    // chip before releasing cancels the click.
    if (event->button() != Qt::LeftButton || hit.kind != pressed.kind || hit.index != pressed.index)
        return;
    output::OutputRoutingManager* routing = viewModel_.routing();
    if (!routing)
        return;
    switch (hit.kind) {
    case OutputListHit::Kind::chip:
        viewModel_.setSelectedOutputIndex(hit.index);
        break;
    case OutputListHit::Kind::deleteButton:
        // Selected first: the routing removes its selected output.
        viewModel_.setSelectedOutputIndex(hit.index);
        routing->removeSelectedDisplay();
        break;
    case OutputListHit::Kind::addTile:
        routing->appendCanvasDisplay();
        break;
    case OutputListHit::Kind::none:
        break;
    }
}

bool OutputStripView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const OutputListHit hit = hitOutputList(currentLayout(), help->pos());
        // Outside every hit area any shown tooltip is hidden. Returning true keeps QWidget from
        // handling the event as well.
        if (hit.kind == OutputListHit::Kind::none)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hitName(hit), this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace tv::ui
