/*
 * A scroll area showing the compositor timeline's lanes: it turns model signals into batched
 * refreshes, keeps the layout, open curve lanes and track header widgets in step with the
 * composition, and hands painting, pointer gestures, menus and drops to helper objects. Model
 * signals raise a stale level and queue a single zero-delay refresh; paint, drag and drop call
 * ensureCurrent first, so pending changes are applied before they read the layout. layout()
 * refreshes zoom, scroll, size and font in the shared layout_ on each call, while row geometry
 * changes only in relayout. The painter and curve lanes report changes through lanesChanged, which
 * marks the lane tiles changed.
 */
#include "ui/compositor/timeline/TimelineTrackArea.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/LaneTiles.h"
#include "ui/compositor/timeline/TimelineAccessible.h"
#include "ui/compositor/timeline/TimelineGesture.h"
#include "ui/compositor/timeline/TimelineMenus.h"
#include "ui/compositor/timeline/TimelinePainter.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackHeader.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using compositor::StageCompositorViewModel;
using compositor::UnfoldedCurveType;

// Indexes for themeColor; any role other than the first two maps to the secondary text colour.
enum ThemeRole { kBackgroundRole, kPanelRole, kSecondaryRole };

// The base lane height for the model's track height setting; layout() derives the clip bar height
// from it.
double areaBaseLaneHeight(const StageCompositorViewModel& model)
{
    return compositor::trackHeightPoints(model.trackHeight());
}

}  // namespace

TimelineTrackArea::TimelineTrackArea(TimelineContext context, QWidget* parent)
    : QAbstractScrollArea(parent), context_(std::move(context)), model_(context_.model)
{
    // The drop context is given the model here, as its other fields come from the context passed
    // in.
    context_.drops.model = model_;
    TimelineAreaHost& host = *this;
    gesture_ = std::make_unique<TimelineGesture>(*model_, *this, host);
    menus_ = std::make_unique<TimelineMenus>(*model_, *this, host);
    laneTiles_ = std::make_unique<LaneTiles>(*this);
    // The painter's callback marks the lane tiles changed before asking for a repaint, so the next
    // paint redraws them with the new thumbnail or waveform.
    painter_ = std::make_unique<TimelinePainter>(*this, [this] {
        lanesChanged();
        viewport()->update();
    });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setAccessibleName(u"Compositor Timeline"_s);
    // Clips are painted: assistive technology reads them through this face.
    static const bool accessibleFaceInstalled = [] {
        QAccessible::installFactory(&TimelineAccessible::factory);
        return true;
    }();
    (void)accessibleFaceInstalled;
    // What each change makes stale: the rows and headers follow the
    // composition; a zoom moves only x, which the paint reads from time; a
    // selection or the playhead is only drawn.
    for (auto signal : {&StageCompositorViewModel::timelineChanged, &StageCompositorViewModel::trackHeightChanged,
                        &StageCompositorViewModel::unfoldedCurvesChanged, &StageCompositorViewModel::objectWillChange})
        connect(model_, signal, this, [this] { scheduleRefresh(Stale::rows); });
    // A zoom only changes widths: Stale::zoom recomputes the content width, the curve lanes' zoom
    // and the scroll bars without a relayout.
    connect(model_, &StageCompositorViewModel::pixelsPerSecondChanged, this, [this] { scheduleRefresh(Stale::zoom); });
    for (auto signal : {&StageCompositorViewModel::selectedLayerIDChanged, &StageCompositorViewModel::selectedLayerIDsChanged})
        connect(model_, signal, this, [this] { scheduleRefresh(Stale::picture); });
    // The playhead is drawn over the lanes: only open curve lanes read it.
    connect(model_, &StageCompositorViewModel::scrubTimeChanged, this,
            [this] { scheduleRefresh(Stale::picture, !lanes_.empty()); });
    // Lays out once at construction, so layout_, the curve lanes and the headers match the model
    // before the first paint.
    relayout();
}

TimelineTrackArea::~TimelineTrackArea() = default;

// ---- layout ----

const TimelineLayout& TimelineTrackArea::layout() const
{
    // layout() is const but refreshes the mutable layout_ on each call from zoom, bar height,
    // scroll positions, viewport size, font and the gesture's live clip; row geometry stays as
    // relayout set it, and a reference kept from an earlier call sees these changes.
    layout_.pixelsPerSecond = pps();
    layout_.barHeight = clipBarHeight(areaBaseLaneHeight(*model_));
    layout_.scrollX = horizontalScrollBar()->value();
    layout_.scrollY = verticalScrollBar()->value();
    layout_.viewport = QSizeF(viewport()->size());
    layout_.font = font();
    layout_.live = gesture_->liveClip(layout_.pixelsPerSecond);
    return layout_;
}

void TimelineTrackArea::syncLanes()
{
    // Rebuilds the lane map: a lane for a still-open (layer, curve type) pair is moved over and
    // updated, a new pair gets a new lane with a repaint request, and whatever remains in lanes_
    // is discarded.
    std::map<std::pair<QUuid, int>, std::unique_ptr<ClipCurveLane>> kept;
    // Only the layers with open lanes: the model keeps them by id.
    for (const auto& [layerID, types] : model_->unfoldedCurves()) {
        const model::Layer* found = model_->findLayer(layerID);
        if (!found)
            continue;
        const model::Layer& layer = *found;
        {
            for (const UnfoldedCurveType type : types) {
                // Curve types that do not apply to this layer get no lane.
                if (!compositor::curveAppliesTo(type, layer))
                    continue;
                const std::pair<QUuid, int> key{layer.id, int(type)};
                auto found = lanes_.find(key);
                std::unique_ptr<ClipCurveLane> lane;
                if (found != lanes_.end()) {
                    lane = std::move(found->second);
                    lane->setLayer(layer);
                    lane->setPixelsPerSecond(pps());
                } else {
                    lane = makeClipCurveLane(type, *model_, layer, pps(), kCurveLaneHeight);
                    lane->setRepaintRequest([this] {
                        lanesChanged();
                        viewport()->update();
                    });
                }
                kept.emplace(key, std::move(lane));
            }
        }
    }
    // Entries moved into `kept` are null here; a remaining lane, about to be destroyed by the
    // assignment below, has its gesture cancelled and forgotten if the gesture is running on it,
    // so the gesture keeps no pointer to it.
    for (auto& [key, lane] : lanes_) {
        if (lane && lane.get() == gesture_->laneGesture()) {
            lane->cancelGesture();
            gesture_->forgetLaneGesture();
        }
    }
    lanes_ = std::move(kept);
}

std::vector<TimelineTrackArea::OpenLane> TimelineTrackArea::openLanes(const QUuid& layerID) const
{
    std::vector<OpenLane> open;
    // Lanes stack under the bar in the fixed type order, e.g. a bar ending at y 100 puts the first
    // lane at 103 and the second at 103 + 52 + 3 = 158.
    const QRectF bar = clipBarRect(layerID);
    double y = bar.bottom() + kCurveLaneSpacing;
    // Opacity, volume, animation: the order of the curve types.
    for (const UnfoldedCurveType type : {UnfoldedCurveType::opacity, UnfoldedCurveType::volume, UnfoldedCurveType::animation}) {
        const auto found = lanes_.find({layerID, int(type)});
        if (found == lanes_.end())
            continue;
        open.push_back({found->second.get(), QRectF(QPointF(bar.left(), y), found->second->size())});
        y += kCurveLaneHeight + kCurveLaneSpacing;
    }
    return open;
}

std::optional<OpenCurveLane> TimelineTrackArea::curveLaneAt(QPointF viewportPoint) const
{
    QUuid layerID;
    // Hit testing decides first whether the point is on a curve lane; only then are the open
    // lanes' rectangles searched, in content coordinates.
    if (clipPartAt(viewportPoint, &layerID) != ClipPart::curveLane)
        return std::nullopt;
    const QPointF c = contentPoint(viewportPoint);
    for (const OpenLane& lane : openLanes(layerID)) {
        if (lane.rect.contains(c))
            return lane;
    }
    return std::nullopt;
}

double TimelineTrackArea::pps() const
{
    // The zoom is never taken below one point per second, keeping divisions by it finite.
    return std::max(model_->pixelsPerSecond(), 1.0);
}

void TimelineTrackArea::lanesChanged()
{
    laneTiles_->changed();
}

void TimelineTrackArea::scheduleRefresh(Stale stale, bool lanesShow)
{
    if (lanesShow)
        lanesChanged();
    // The pending level keeps the greater of the two, so one refresh covers every change since the
    // last; further signals in the same turn queue no second timer.
    stale_ = std::max(stale_, stale);
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // The flag is checked again because a relayout or ensureCurrent in the meantime clears it,
    // leaving the timer nothing to do.
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_)
            refreshNow();
    });
}

void TimelineTrackArea::ensureCurrent()
{
    // A track count that differs from the laid-out rows forces a relayout even without a signal,
    // e.g. when a paint or drag arrives before the queued refresh.
    if (layout_.rowTops.size() != model_->timeline().tracks.size())
        stale_ = Stale::rows;
    applyStale();
}

void TimelineTrackArea::applyStale()
{
    // Clearing the flag here cancels the queued timer's work; a picture-only level applies nothing
    // and leaves only the repaint.
    const Stale stale = std::exchange(stale_, Stale::none);
    refreshPending_ = false;
    if (stale == Stale::rows) {
        relayout();
    } else if (stale == Stale::zoom) {
        layout_.contentWidth = timelineContentWidth(layout_.displayedDuration, pps());
        for (auto& [key, lane] : lanes_)
            lane->setPixelsPerSecond(pps());
        updateScrollBars();
    }
}

void TimelineTrackArea::refreshNow()
{
    ensureCurrent();
    viewport()->update();
}

void TimelineTrackArea::relayout()
{
    // Lane tiles are marked changed and any pending refresh is dropped, since a full layout covers
    // every level.
    lanesChanged();
    stale_ = Stale::none;
    refreshPending_ = false;
    const model::CompositionTimeline& timeline = model_->timeline();
    std::vector<double> laneHeights;
    laneHeights.reserve(timeline.tracks.size());
    for (const model::CompositionTrack& track : timeline.tracks)
        laneHeights.push_back(context_.view->trackLaneHeight(track));
    layout_.pixelsPerSecond = pps();
    layOutRows(layout_, timeline.duration(), laneHeights);
    // Curve lanes sync after the rows are laid out, and headers come last, since syncHeaders
    // returns early unless rowTops match the track count.
    syncLanes();
    updateScrollBars();
    syncHeaders();
}

void TimelineTrackArea::updateScrollBars()
{
    // The horizontal range is the content width less the visible lanes' width, never negative,
    // e.g. content 1200 with 700 points of lanes visible scrolls 0…500.
    const double lanesWidth = std::max(viewport()->width() - kLanesLeft, 0.0);
    horizontalScrollBar()->setRange(
        0, static_cast<int>(std::clamp(layout_.contentWidth - lanesWidth, 0.0, kMaxContentWidth)));
    horizontalScrollBar()->setPageStep(static_cast<int>(lanesWidth));
    horizontalScrollBar()->setSingleStep(20);
    // The vertical range leaves room for the bottom drop zone below the last lane.
    const double total = layout_.contentHeight + kBottomDropZoneMinHeight;
    verticalScrollBar()->setRange(0, static_cast<int>(std::max(total - viewport()->height(), 0.0)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void TimelineTrackArea::syncHeaders()
{
    const auto& tracks = model_->timeline().tracks;
    if (layout_.rowTops.size() != tracks.size())
        return;  // the next layout brings them
    // Headers are created or removed to match the track count; removed ones are hidden at once and
    // deleted later by the event loop.
    while (headers_.size() < tracks.size()) {
        TimelineTrackHeader::Shared shared;
        shared.model = model_;
        shared.view = context_.view;
        shared.draggedTrack = [this] { return draggedTrack_; };
        // Setting the dragged track updates every header, so each redraws for the new dragged
        // track.
        shared.setDraggedTrack = [this](std::optional<QUuid> id) {
            draggedTrack_ = id;
            for (TimelineTrackHeader* h : headers_)
                h->update();
        };
        shared.secondaryText = [this] { return themeColor(kSecondaryRole); };
        shared.execDrag = context_.execDrag;
        auto* header = new TimelineTrackHeader(std::move(shared), viewport());
        headers_.push_back(header);
    }
    while (headers_.size() > tracks.size()) {
        TimelineTrackHeader* header = headers_.back();
        headers_.pop_back();
        header->hide();
        header->deleteLater();
    }
    const int scrollY = verticalScrollBar()->value();
    for (size_t i = 0; i < tracks.size(); ++i) {
        TimelineTrackHeader* header = headers_[i];
        header->showTrack(static_cast<qsizetype>(i), trackAccentColor(tracks[i], static_cast<qsizetype>(i)));
        // Headers sit in the header column at their row top less the vertical scroll, in viewport
        // coordinates.
        header->setGeometry(0, static_cast<int>(layout_.rowTops[i]) - scrollY, static_cast<int>(kHeaderColumnWidth),
                            static_cast<int>(layout_.rowHeights[i]));
        header->show();
    }
}

QColor TimelineTrackArea::themeColor(int role) const
{
    // Without a theme source the dark theme is used.
    const model::AppTheme theme = context_.theme ? context_.theme() : model::AppTheme::darkMode;
    switch (role) {
    case kBackgroundRole: return toQColor(model::backgroundColor(theme));
    case kPanelRole: return toQColor(model::panelColor(theme));
    default: return toQColor(model::secondaryTextColor(theme));
    }
}

// ---- geometry ----

QPointF TimelineTrackArea::contentPoint(QPointF p) const
{
    return timeline::contentPoint(layout(), p);
}

QPointF TimelineTrackArea::viewportPoint(QPointF c) const
{
    return timeline::viewportPoint(layout(), c);
}

double TimelineTrackArea::rowTop(qsizetype track) const
{
    // rowTop and laneRect read layout_ directly, not layout(), so they do not refresh scroll, size
    // or zoom.
    return timeline::rowTop(layout_, track);
}

QRectF TimelineTrackArea::laneRect(qsizetype track) const
{
    return timeline::laneRect(layout_, track);
}

TimelineTrackHeader* TimelineTrackArea::header(qsizetype track) const
{
    // A track outside the header list gives null.
    return track >= 0 && track < static_cast<qsizetype>(headers_.size()) ? headers_[static_cast<size_t>(track)]
                                                                         : nullptr;
}

QRectF TimelineTrackArea::bottomZoneRect() const
{
    return timeline::bottomZoneRect(layout());
}

QRectF TimelineTrackArea::clipBarRect(const QUuid& layerID) const
{
    return timeline::clipBarRect(layout(), model_->timeline(), layerID);
}

ClipPart TimelineTrackArea::clipPartAt(QPointF viewportPoint, QUuid* layerID) const
{
    return timeline::clipPartAt(layout(), model_->timeline(), model_->unfoldedCurves(), viewportPoint, layerID);
}

bool TimelineTrackArea::isMarqueeDragging() const
{
    return gesture_->marquee().has_value();
}

// ---- painting ----

void TimelineTrackArea::paintEvent(QPaintEvent* event)
{
    // Pending changes are applied before the scene is built, so the painter sees rows that match
    // the model.
    ensureCurrent();
    QPainter painter(viewport());
    TimelineScene scene;
    scene.model = model_;
    scene.layout = &layout();
    scene.curveLanes = [this](const QUuid& layerID) { return openLanes(layerID); };
    scene.anyCurveLanes = !lanes_.empty();
    scene.marquee = gesture_->marquee();
    scene.hoveredHandleLayer = gesture_->hoveredHandleLayer();
    scene.hoveredHandleIsOut = gesture_->hoveredHandleIsOut();
    scene.dropRow = drop_.row;
    scene.dropBottom = drop_.bottom;
    // Lanes count as live while a gesture changes them or a drop row is highlighted.
    scene.lanesLive = gesture_->changesLanes() || drop_.row;
    scene.loadFrameThumbnails = context_.loadFrameThumbnails;
    scene.background = themeColor(kBackgroundRole);
    scene.panel = themeColor(kPanelRole);
    scene.secondary = themeColor(kSecondaryRole);
    scene.divider = toQColor(context_.view->dividerColor());
    scene.ratio = viewport()->devicePixelRatioF();
    painter_->paint(painter, event->rect(), scene, *laneTiles_);
}

void TimelineTrackArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TimelineTrackArea::scrollContentsBy(int dx, int dy)
{
    QWidget* view = viewport();
    // What stays in view of the lanes moves as it is and only the strip it
    // leaves is painted; the column with its headers is painted again on a
    // vertical scroll. The bottom zone reaches the view's bottom edge, so
    // it does not move as it is.
    const QRectF zone = bottomZoneRect();
    // The bottom zone is anchored to the view's bottom edge, so if it shows before or after the
    // scroll the whole view is painted again.
    const bool zoneShows = zone.top() < view->height() || zone.top() + dy < view->height();
    // Moving pixels needs a scroll on one axis only, shorter than the view, with the viewport
    // visible; anything else paints everything.
    const bool blit = (dx == 0 || dy == 0) && !zoneShows && std::abs(dx) < view->width() &&
                      std::abs(dy) < view->height() && view->isVisible();
    const int left = static_cast<int>(kLanesLeft);
    const QRect lanes(left, 0, std::max(view->width() - left, 0), view->height());
    if (blit && dy != 0) {
        // The column is painted again with the headers moved below.
        view->scroll(0, dy, lanes);
        view->update(QRect(0, 0, left, view->height()));
    } else if (blit && dx != 0) {
        view->scroll(dx, 0, lanes);
    } else {
        view->update();
    }
    // Headers are child widgets, so they are moved to follow a vertical scroll, using the row tops
    // of the last layout.
    if (dy != 0) {
        const int scrollY = verticalScrollBar()->value();
        for (size_t i = 0; i < headers_.size() && i < layout_.rowTops.size(); ++i)
            headers_[i]->move(0, static_cast<int>(layout_.rowTops[i]) - scrollY);
    }
}

// ---- the pointer ----

void TimelineTrackArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    gesture_->press(*event);
}

void TimelineTrackArea::mouseMoveEvent(QMouseEvent* event)
{
    gesture_->move(*event);
}

void TimelineTrackArea::mouseReleaseEvent(QMouseEvent* event)
{
    // A release the gesture does not handle goes to the base class.
    if (!gesture_->release(*event))
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TimelineTrackArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is also a press: the second press starts a gesture.
    if (!gesture_->doubleClick(*event))
        mousePressEvent(event);
}

void TimelineTrackArea::wheelEvent(QWheelEvent* event)
{
    if (!gesture_->wheel(*event))
        QAbstractScrollArea::wheelEvent(event);
}

bool TimelineTrackArea::viewportEvent(QEvent* event)
{
    // The gesture sees every viewport event first; one it handles stops here.
    if (gesture_->viewportEvent(*event))
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- menus ----

void TimelineTrackArea::contextMenuEvent(QContextMenuEvent* event)
{
    menus_->openAt(event->pos(), event->globalPos());
}

void TimelineTrackArea::fillClipMenu(QMenu& menu, const QUuid& layerID)
{
    menus_->fillClipMenu(menu, layerID);
}

void TimelineTrackArea::fillMarkerMenu(QMenu& menu, const QUuid& markerID)
{
    menus_->fillMarkerMenu(menu, markerID);
}

QWidget* TimelineTrackArea::renameMarker(const QUuid& markerID)
{
    return menus_->renameMarker(markerID);
}

void TimelineTrackArea::addKeyframesAtPlayhead(StageCompositorViewModel& model, const QUuid& layerID)
{
    TimelineMenus::addKeyframesAtPlayhead(model, layerID);
}

// ---- drops ----

void TimelineTrackArea::setDropHighlight(DropHighlight highlight)
{
    // An unchanged highlight asks for no repaint, which keeps frequent drag moves cheap.
    if (highlight == drop_)
        return;
    drop_ = highlight;
    viewport()->update();
}

void TimelineTrackArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The enter event is handled as the first move, so the highlight shows at once.
    dragMoveEvent(event);
}

void TimelineTrackArea::dragMoveEvent(QDragMoveEvent* event)
{
    // The layout is made current before the drop target is computed from it.
    ensureCurrent();
    const DragOver over = dragOverTimeline(context_.drops, layout(), event->position(), *event->mimeData());
    setDropHighlight(over.highlight);
    if (over.accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TimelineTrackArea::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropHighlight({});
}

bool TimelineTrackArea::dropAt(QPointF at, const QMimeData& data)
{
    ensureCurrent();
    // The highlight is cleared whether or not the drop succeeds.
    setDropHighlight({});
    return dropOnTimeline(context_.drops, layout(), at, data);
}

void TimelineTrackArea::dropEvent(QDropEvent* event)
{
    if (dropAt(event->position(), *event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace tv::ui::timeline
