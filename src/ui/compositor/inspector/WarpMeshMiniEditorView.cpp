// The warp section's editor: painted grid and handles, dragged handles.

#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"

#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/WarpMeshEditorRules.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tv::ui {

namespace {

constexpr double kWarpCornerRadius = 6.0;
// A press becomes a drag once the pointer has moved this far.
constexpr double kWarpDragStart = 1.0;  // px

}  // namespace

WarpMeshMiniEditorView::WarpMeshMiniEditorView(UpdatePoint onUpdatePoint, QWidget* parent)
    : QWidget(parent), onUpdatePoint_(std::move(onUpdatePoint))
{
    setMinimumHeight(static_cast<int>(kWarpEditorHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Warp Mesh Editor"));
    setMesh(mesh_);
}

QSize WarpMeshMiniEditorView::sizeHint() const { return {240, static_cast<int>(kWarpEditorHeight)}; }

void WarpMeshMiniEditorView::setMesh(const model::ProjectionWarpMesh& mesh)
{
    if (mesh == mesh_ && !accessibleDescription().isEmpty())
        return;
    mesh_ = mesh;
    setAccessibleDescription(warpGridSizeText(mesh_.columns, mesh_.rows));
    if (!mesh_.hasUsableCounts())
        grabbed_.reset();
    update();
}

void WarpMeshMiniEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(bounds, kWarpCornerRadius, kWarpCornerRadius);
    painter.fillPath(frame, QColor(0, 0, 0, static_cast<int>(std::lround(0.35 * 255))));
    painter.setPen(QPen(withAlpha(system_color::cyan(), 0.3), 1));
    painter.drawPath(frame);

    const auto area = warpDrawingArea(QSizeF(size()));
    if (!area)
        return;
    if (!mesh_.hasUsableCounts()) {
        painter.setPen(system_color::orange());
        painter.setFont(inspectorFont(10, QFont::Medium));
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap,
                         unsupportedWarpGridText(mesh_.columns, mesh_.rows));
        return;
    }
    const auto at = [&](qint64 column, qint64 row) {
        return warpDrawnPosition(*area, mesh_.controlPoint(column, row));
    };
    painter.setPen(QPen(withAlpha(system_color::cyan(), 0.45), 1));
    painter.setBrush(Qt::NoBrush);
    for (qint64 row = 0; row < mesh_.rows; ++row) {
        QPainterPath line(at(0, row));
        for (qint64 column = 1; column < mesh_.columns; ++column)
            line.lineTo(at(column, row));
        painter.drawPath(line);
    }
    for (qint64 column = 0; column < mesh_.columns; ++column) {
        QPainterPath line(at(column, 0));
        for (qint64 row = 1; row < mesh_.rows; ++row)
            line.lineTo(at(column, row));
        painter.drawPath(line);
    }
    const WarpHandleStyle style = warpHandleStyle(mesh_.columns);
    painter.setPen(QPen(Qt::black, style.outlineWidth));
    for (qint64 row = 0; row < mesh_.rows; ++row) {
        for (qint64 column = 0; column < mesh_.columns; ++column) {
            painter.setBrush(isBoundaryHandle(column, row, mesh_.columns, mesh_.rows) ? system_color::cyan()
                                                                                      : system_color::yellow());
            painter.drawEllipse(at(column, row), style.diameter / 2, style.diameter / 2);
        }
    }
}

void WarpMeshMiniEditorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const auto handle = warpHandleAt(mesh_, QSizeF(size()), event->position());
    if (!handle)
        return QWidget::mousePressEvent(event);
    grabbed_ = Grab{handle->column, handle->row, event->position(), false};
    event->accept();
}

void WarpMeshMiniEditorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!grabbed_)
        return QWidget::mouseMoveEvent(event);
    const QPointF travel = event->position() - grabbed_->pressedAt;
    if (!grabbed_->moving && std::hypot(travel.x(), travel.y()) < kWarpDragStart)
        return;
    grabbed_->moving = true;
    // The pointer's own place, not the handle's start plus the travel: an
    // off-centre grab lands the point under the pointer at once.
    if (const auto point = warpPointForLocation(QSizeF(size()), event->position()); point && onUpdatePoint_)
        onUpdatePoint_(grabbed_->column, grabbed_->row, *point);
    event->accept();
}

void WarpMeshMiniEditorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!grabbed_)
        return QWidget::mouseReleaseEvent(event);
    grabbed_.reset();
    event->accept();
}

}  // namespace tv::ui
